// One libpq session in pipeline mode: what is sent on it, how its results are read, and how its
// failures are raised.
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <string>
#include <vector>

#include "host/db/pg/TPgResult.h"

// States: connected in pipeline mode, or broken (a send failed, or libpq lost the session);
// broken is final. Between the two, at most one sync point is pending: the last statement sent
// has none behind it (SyncPending), so its results come only once one is sent or a flush is
// asked for. Invariants: every result read goes through NextResult, so FAbortedBy always names
// the failure that left the transaction aborted; no message raised holds the secret.
class TPgLink {
 public:
  // Connects and sets the session up (standard_conforming_strings, UTF8, shortest floats).
  // `described` is the masked target shown in messages; `secret` is scrubbed from them.
  TPgLink(const std::string& target, std::string described, std::string secret);
  ~TPgLink();
  TPgLink(const TPgLink&) = delete;
  TPgLink& operator=(const TPgLink&) = delete;

  PGconn* Handle() const { return FHandle; }
  const std::string& Described() const { return FDescribed; }
  bool Broken() const { return FSendFailed || PQstatus(FHandle) != CONNECTION_OK; }
  bool InFailedTransaction() const { return PQtransactionStatus(FHandle) == PQTRANS_INERROR; }

  // Sends the text unprepared, or the prepared statement `name` with `values`, without a sync
  // point behind it. Raises for a send that fails (the link is broken then).
  void SendText(const std::string& sql);
  void SendPrepared(const std::string& name, const std::vector<const char*>& values,
                    const std::string& sql);
  // A sync point behind what was sent; `sql` is named should it fail.
  void Sync(const std::string& sql);
  bool SyncPending() const { return FSyncPending; }
  // A lost link: nothing sent is answered any more.
  void DropSyncPending() { FSyncPending = false; }
  // Sends what waits in the output buffer, asking the server for the results so far.
  void AskFlush(const std::string& sql);
  void FlushSome(const std::string& sql);

  // PQgetResult, noting the failure that aborts a transaction: one read and dropped (a stream
  // drained, a lookup read ahead) would otherwise leave only "25P02 current transaction is
  // aborted" to be shown for the statements after it.
  TPgResult NextResult();
  // The results of one statement up to its sync point; an error is returned for the caller.
  TPgResult ReadOne(TPgResult* error);
  // The results of one statement of a part without sync points, up to its end.
  TPgResult ReadStatement(TPgResult* error);
  // The results of a simple query; `done` counts those before its first error.
  TPgResult ReadAll(TPgResult* error, size_t* done = nullptr);
  // A text of several statements, outside the pipeline; its errors name `shown`.
  TPgResult RunAlone(const std::string& sql, const std::string& shown);

  // `deferred`: the statement was posted, and a later one reads its failure.
  [[noreturn]] void Raise(const PGresult* result, const std::string& sql, bool deferred = false,
                          int behind = 1) const;
  [[noreturn]] void RaiseConnection(const std::string& what, const std::string& sql) const;
  [[noreturn]] void RaiseSendFailure(const std::string& sql);
  // Cancels the statement running (a stream given up).
  void Cancel();

  // What the session holds that its end lets go ("the ledger's lock"); empty for nothing. Once
  // the link is lost its errors begin "<held> was lost: ", whichever statement met it.
  void SetHeld(std::string held) { FHeldLock = std::move(held); }

 private:
  // The message with what the session held put first when the link is lost.
  std::string WithLoss(std::string message) const;
  // "PostgreSQL error STATE: message; detail; hint: ...".
  std::string ErrorText(const PGresult* result) const;

  PGconn* FHandle = nullptr;
  std::string FDescribed;
  std::string FSecret;
  std::string FHeldLock;
  bool FSyncPending = false;
  bool FSendFailed = false;
  // ErrorText of the last failure other than 25P02 since the last statement that succeeded:
  // while a transaction is aborted, the failure that aborted it.
  std::string FAbortedBy;
};

// A field of an error result, empty where it has none.
std::string PgField(const PGresult* result, int code);
bool IsPgError(const PGresult* result);
// Failed only because a prepared plan no longer fits its table.
bool IsStalePlan(const PGresult* result);
// Errors that can go away once the schema changes: a shape failing for these is tried again.
bool IsSchemaMiss(const std::string& state);
