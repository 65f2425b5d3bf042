// A select read in single-row mode on a PostgreSQL connection.
#include "host/db/pg/TPgStream.h"

#include <limits>

#include "host/db/pg/TPgConnection.h"
#include "host/db/pg/TPgLink.h"

TPgResult TPgStream::Start(TPgConnection& connection, const std::string& sql) {
  TPgLink& link = connection.FLink;
  TPgShape shape = connection.FShapes.Read(sql);
  if (!shape.Single) {
    // Read whole: a text of several statements cannot stream through the pipeline.
    TPgResult last = connection.RunBatch({sql}, sql, true);
    return last;
  }
  // Asked now: while the stream runs the server reports the connection only as busy.
  FInTransaction = connection.InTransaction();
  bool mayPrepare = true;
  const TPgConnection::TBatchHeldBack heldBack(connection, connection.FBatch.Passes({shape}));
  for (;;) {
    const bool prepared = connection.Send(sql, shape, mayPrepare);
    TPgConnection::TFailure posted = connection.TakePosted();
    // Asked for each statement of a pipeline just before its results are read.
    PQsetSingleRowMode(link.Handle());
    TPgResult first(link.NextResult());
    if (!first) link.RaiseConnection("no answer from " + link.Described(), sql);
    const bool over = PQresultStatus(first.get()) != PGRES_SINGLE_TUPLE;
    TPgResult error;
    if (IsPgError(first.get())) {
      link.ReadOne(nullptr);
      error = std::move(first);
    } else if (over) {
      link.ReadOne(&error);
    } else if (posted.Error || posted.Stale) {
      link.ReadOne(nullptr);
    }
    if (connection.Resolve(posted)) continue;
    if (error && prepared && IsStalePlan(error.get())) {
      connection.Forget(sql);
      mayPrepare = false;
      continue;
    }
    if (error) link.Raise(error.get(), sql);
    return first;
  }
}

TPgResult TPgStream::Next(TPgLink& link, const std::string& sql) {
  TPgResult next(link.NextResult());
  if (!next) {
    link.ReadOne(nullptr);
    return next;
  }
  if (IsPgError(next.get())) {
    link.ReadOne(nullptr);
    link.Raise(next.get(), sql);
  }
  if (PQresultStatus(next.get()) == PGRES_SINGLE_TUPLE) return next;
  TPgResult error;
  link.ReadOne(&error);
  if (error) link.Raise(error.get(), sql);
  return {};
}

void TPgStream::Abandon(TPgLink& link, bool mayCancel) {
  // A cancelled statement would abort the transaction it runs in: there it is read to its end.
  const int drain =
      FInTransaction && !mayCancel ? std::numeric_limits<int>::max() : kDrainBeforeCancel;
  for (int read = 0; read < drain; ++read) {
    TPgResult next(link.NextResult());
    if (!next || PQresultStatus(next.get()) != PGRES_SINGLE_TUPLE) {
      link.ReadOne(nullptr);  // the rest of the statement's results and its sync point
      return;
    }
  }
  link.Cancel();
  link.ReadOne(nullptr);
}
