// Selects sent before their turn on a PostgreSQL connection, and their results.
#include "host/db/pg/TPgReadAhead.h"

#include <algorithm>
#include <stdexcept>

#include "host/db/pg/TPgConnection.h"
#include "platform/EDatabaseError.h"

std::vector<TPgResult> TPgReadAhead::Read(TPgConnection& connection,
                                          const std::vector<std::string>& selects) {
  std::vector<TPgResult> results(selects.size());
  for (size_t begin = 0; begin < selects.size();) {
    size_t end = begin;
    size_t bytes = 0;
    while (end < selects.size() && end - begin < kStatements &&
           (end == begin || bytes + selects[end].size() <= kBytes))
      bytes += selects[end++].size();
    if (!ReadPart(connection, selects, begin, end, results)) break;
    begin = end;
  }
  return results;
}

bool TPgReadAhead::ReadPart(TPgConnection& connection, const std::vector<std::string>& all,
                            size_t begin, size_t end, std::vector<TPgResult>& results) {
  if (connection.InFailedTransaction() || connection.Broken()) return false;
  std::vector<TPgShape> shapes;
  shapes.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) shapes.push_back(connection.FShapes.Read(all[i]));
  std::vector<TPrepare> preparing = NewShapes(connection, shapes);
  const TPgConnection::TBatchHeldBack heldBack(connection, connection.FBatch.Passes(shapes));
  const bool guarded = connection.InTransaction();
  const TPgShape plain;
  // One sync point for the whole part, so it goes out in one write: behind a failure the rest
  // is not run (inside a transaction it could not be anyway) and is opened in its turn.
  if (guarded) connection.Send("savepoint varnex_ahead", plain, false, false);
  std::vector<bool> prepared;
  prepared.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    // Only a shape prepared already: preparing one would read in between.
    const TPgShape& shape = shapes[i - begin];
    const bool mayPrepare =
        !shape.Numbered.empty() &&
        connection.FPrepared.StateOf(shape.Numbered) == TPgPreparedStatements::TState::Prepared;
    prepared.push_back(connection.Send(all[i], shape, mayPrepare, false));
  }
  SendPrepares(connection, preparing, all[begin]);
  if (guarded) connection.Send("release savepoint varnex_ahead", plain, false, false);
  connection.FLink.Sync(all[begin]);
  TPgConnection::TFailure posted = connection.TakePosted();
  bool failed = false;
  if (guarded) connection.FLink.ReadStatement(nullptr);
  std::vector<std::string> stale;
  for (size_t i = begin; i < end; ++i) {
    TPgResult error;
    TPgResult result = connection.FLink.ReadStatement(&error);
    if (error) {
      failed = true;
      if (prepared[i - begin] && IsStalePlan(error.get())) stale.push_back(all[i]);
      continue;
    }
    // Those behind a failure were not run: they give no result.
    if (result && PQresultStatus(result.get()) == PGRES_TUPLES_OK) results[i] = std::move(result);
  }
  if (!TakePrepares(connection, preparing)) failed = true;
  if (guarded) connection.FLink.ReadStatement(nullptr);
  connection.FLink.ReadOne(nullptr);  // up to the sync point
  for (const std::string& sql : stale) connection.Forget(sql);
  // A write that failed on its way aborted everything behind it: its failure is the one to raise.
  if (posted.Error || posted.Stale) {
    // Run again alone, so the selects did not see its effect.
    for (size_t i = begin; i < end; ++i) results[i].reset();
    connection.Resolve(posted);
    return false;
  }
  if (failed && guarded && connection.InFailedTransaction())
    connection.RunBatch({"rollback to savepoint varnex_ahead", "release savepoint varnex_ahead"},
                        "rollback to savepoint varnex_ahead", false);
  // A lost connection is met by the next statement, which then fails as it would have.
  return !connection.Broken();
}

void TPgReadAhead::Send(TPgConnection& connection, const std::vector<std::string>& selects) {
  if (!FSent.empty() || !connection.FPipeline.Empty() ||
      (connection.InTransaction() && !connection.ReadsSnapshot) || connection.Broken())
    throw std::logic_error("TPgConnection::SendAhead: the connection is not free");
  connection.Leased = true;
  FSent = selects;
  try {
    std::vector<TPgShape> shapes;
    shapes.reserve(selects.size());
    for (const std::string& sql : selects) shapes.push_back(connection.FShapes.Read(sql));
    FPreparing = NewShapes(connection, shapes);
    for (size_t i = 0; i < selects.size(); ++i) {
      const TPgShape& shape = shapes[i];
      const bool mayPrepare =
          !shape.Numbered.empty() &&
          connection.FPrepared.StateOf(shape.Numbered) == TPgPreparedStatements::TState::Prepared;
      connection.Send(selects[i], shape, mayPrepare, false);
      // The server goes on with a part while the next is sent: one sync point each, so a
      // failure costs only the rest of its part.
      if ((i + 1) % kStatements == 0 || i + 1 == selects.size()) {
        if (i + 1 == selects.size()) SendPrepares(connection, FPreparing, selects[i]);
        connection.FLink.Sync(selects[i]);
        FEnds.push_back(i + 1);
      }
    }
  } catch (const EDatabaseError&) {
    // Lost while preparing or sending: nothing is read ahead, the selects are opened in their
    // turn, and the connection, dropped once it is let go, is not used again.
    FSent.clear();
    FEnds.clear();
    FPreparing.clear();
    connection.FLink.DropSyncPending();
    connection.Leased = false;
  }
}

std::vector<TPgResult> TPgReadAhead::Take(TPgConnection& connection) {
  std::vector<TPgResult> results(FSent.size());
  size_t begin = 0;
  std::vector<std::string> stale;
  for (const size_t end : FEnds) {
    for (size_t i = begin; i < end && !connection.Broken(); ++i) {
      TPgResult error;
      TPgResult result = connection.FLink.ReadStatement(&error);
      if (error) {
        if (IsStalePlan(error.get())) stale.push_back(FSent[i]);
        continue;
      }
      if (result && PQresultStatus(result.get()) == PGRES_TUPLES_OK) results[i] = std::move(result);
    }
    if (end == FSent.size() && !connection.Broken()) TakePrepares(connection, FPreparing);
    if (!connection.Broken()) connection.FLink.ReadOne(nullptr);  // up to the part's sync point
    begin = end;
  }
  for (const std::string& sql : stale) connection.Forget(sql);
  FSent.clear();
  FEnds.clear();
  FPreparing.clear();
  connection.Leased = false;
  return results;
}

std::vector<TPgReadAhead::TPrepare> TPgReadAhead::NewShapes(TPgConnection& connection,
                                                            const std::vector<TPgShape>& shapes) {
  std::vector<TPrepare> preparing;
  for (const TPgShape& shape : shapes) {
    if (shape.Numbered.empty() || !shape.Plain ||
        connection.FPrepared.StateOf(shape.Numbered) != TPgPreparedStatements::TState::Unknown ||
        !connection.FPrepared.HasRoom())
      continue;
    const bool known = std::any_of(preparing.begin(), preparing.end(),
                                   [&](const TPrepare& p) { return p.Shape == shape.Numbered; });
    if (!known)
      preparing.push_back({shape.Numbered, shape.Literals.size(), connection.FPrepared.NewName()});
  }
  return preparing;
}

void TPgReadAhead::SendPrepares(TPgConnection& connection, const std::vector<TPrepare>& preparing,
                                const std::string& shown) {
  for (const TPrepare& prepare : preparing) {
    if (PQsendPrepare(connection.FLink.Handle(), prepare.Name.c_str(), prepare.Shape.c_str(),
                      static_cast<int>(prepare.Parameters), nullptr) == 0)
      connection.FLink.RaiseConnection("cannot prepare the statement", shown);
  }
}

bool TPgReadAhead::TakePrepares(TPgConnection& connection, std::vector<TPrepare>& preparing) {
  bool all = true;
  for (TPrepare& prepare : preparing) {
    if (connection.Broken()) return false;
    TPgResult error;
    TPgResult done = connection.FLink.ReadStatement(&error);
    if (!error && done && PQresultStatus(done.get()) == PGRES_COMMAND_OK) {
      connection.FPrepared.Prepared(prepare.Shape, std::move(prepare.Name));
      continue;
    }
    all = false;
    // Behind a failure nothing ran: that shape is prepared when next sent. One that does not
    // prepare runs as plain text from now on.
    if (error && !IsSchemaMiss(PgField(error.get(), PG_DIAG_SQLSTATE)))
      connection.FPrepared.Refused(prepare.Shape);
  }
  preparing.clear();
  return all;
}
