// Handing out idle PostgreSQL connections, opening more while data sets stream.
#include "host/db/pg/TPgConnectionPool.h"

#include <algorithm>
#include <string_view>

#include "host/QuotedStr.h"
#include "host/RunInterruption.h"
#include "host/db/TLiftedStatement.h"
#include "host/db/TSqlScanner.h"
#include "host/db/pg/PgConnInfo.h"
#include "platform/EDatabaseError.h"

namespace {

// Each open, unfinished large select holds one connection; more than this at once is a fault
// of the caller (data sets not freed), not a load the server should take.
constexpr size_t kMaxConnections = 16;
// The job has a handful of large selects; texts built with values outside quotes must not
// grow the set without bound.
constexpr size_t kMaxLargeShapes = 64;

// One statement that creates an index, and nothing else.
bool IsIndexCreation(std::string_view sql) {
  if (!IsOneSqlStatement(sql)) return false;
  size_t at = 0;
  if (SqlWordAt(sql, at) != "create") return false;
  std::string word = SqlWordAt(sql, at);
  if (word == "unique") word = SqlWordAt(sql, at);
  return word == "index";
}

}  // namespace

TPgConnectionPool::TPgConnectionPool(const TServerTarget& target)
    : FTarget(target.Text), FDescribed(target.Shown), FSecret(PasswordOf(FTarget)) {
  FConnections.push_back(std::make_shared<TPgConnection>(FTarget, FDescribed, FSecret));
}

std::shared_ptr<TPgConnection> TPgConnectionPool::Acquire() {
  if (FTransaction) {
    // Going on elsewhere would write outside the transaction the caller relies on.
    if (FTransaction->Broken()) {
      const std::string what =
          "the connection to " + FDescribed + " is lost: the open transaction is rolled back";
      if (FTransaction == FWriter) RaiseWriterLost(what);
      throw EDatabaseError(what, "");
    }
    return FTransaction;
  }
  if (FWriter) {
    // Never replaced: a new session would not hold what the lost one held.
    if (FWriter->Broken()) RaiseWriterLost("the connection to " + FDescribed + " is lost");
    return FWriter;
  }
  // A connection lost while idle is dropped; the next statement reconnects.
  std::erase_if(FConnections, [](const std::shared_ptr<TPgConnection>& connection) {
    return !connection->Leased && connection->Broken();
  });
  // A posted statement is read before any other connection runs one, so nothing runs without
  // its effect; going on with its own connection saves that round trip.
  for (auto& connection : FConnections) {
    if (!connection->Leased && connection->HasPosted()) return connection;
  }
  // A transaction a caller opened with "begin" lives on one connection: everything runs there.
  for (auto& connection : FConnections) {
    if (!connection->Leased && connection->InTransaction()) return connection;
  }
  for (auto& connection : FConnections) {
    if (!connection->Leased) return connection;
  }
  return Opened();
}

std::shared_ptr<TPgConnection> TPgConnectionPool::Opened() {
  Flush();
  if (FConnections.size() >= kMaxConnections)
    throw EDatabaseError("more than " + std::to_string(kMaxConnections) +
                             " data sets are being read at once from " + FDescribed,
                         "");
  FConnections.push_back(std::make_shared<TPgConnection>(FTarget, FDescribed, FSecret));
  return FConnections.back();
}

std::shared_ptr<TPgConnection> TPgConnectionPool::Writer() {
  return FWriter ? FWriter : Acquire();
}

void TPgConnectionPool::HoldOnWriter(std::shared_ptr<TPgConnection> writer, std::string held) {
  writer->SetHeld(held);
  FWriter = std::move(writer);
  FHeld = std::move(held);
}

void TPgConnectionPool::ReleaseWriter() {
  if (FWriter) FWriter->SetHeld({});
  FWriter.reset();
  FHeld.clear();
}

void TPgConnectionPool::ForgetIdleSessions() {
  if (FWriter || FTransaction) return;
  std::erase_if(FConnections, [](const std::shared_ptr<TPgConnection>& connection) {
    return !connection->Leased;
  });
}

std::shared_ptr<TPgConnection> TPgConnectionPool::AcquireForSelect(const std::string& sql) {
  std::shared_ptr<TPgConnection> connection = Acquire();
  // Every write of the held writer has been answered and committed: any connection sees what
  // it sees, and one of the others can stream a long select without starting it twice.
  if (KeepsFree(*connection) && !connection->HasPosted()) return Reader();
  if (!KeepsFree(*connection) || FLargeShapes.empty() ||
      FLargeShapes.count(LiftLiterals(sql).Skeleton) == 0)
    return connection;
  // What the select reads must include the writes still on their way.
  if (connection->HasPosted()) connection->Settle();
  return Reader();
}

bool TPgConnectionPool::KeepsFree(const TPgConnection& connection) const {
  return FWriter.get() == &connection && !connection.InTransaction();
}

std::shared_ptr<TPgConnection> TPgConnectionPool::MoveLargeSelect(const std::string& sql) {
  if (FLargeShapes.size() < kMaxLargeShapes) FLargeShapes.insert(LiftLiterals(sql).Skeleton);
  return Reader();
}

std::shared_ptr<TPgConnection> TPgConnectionPool::IdleReader() {
  std::erase_if(FConnections, [this](const std::shared_ptr<TPgConnection>& connection) {
    return !connection->Leased && connection != FWriter && connection->Broken();
  });
  for (auto& connection : FConnections) {
    if (!connection->Leased && connection != FWriter && !connection->HasPosted() &&
        !connection->InTransaction())
      return connection;
  }
  return nullptr;
}

std::shared_ptr<TPgConnection> TPgConnectionPool::Reader() {
  std::shared_ptr<TPgConnection> idle = IdleReader();
  return idle ? idle : Opened();
}

std::shared_ptr<TPgConnection> TPgConnectionPool::AheadReader() {
  // A transaction of its own reads everything where it is, but inside a pass that holds its
  // tables. A pass's own may read apart: its locks keep every table it reads as its snapshot
  // has it, but for the writes of the pass itself. A snapshot's pass holds nothing, and a
  // private copy (written outside a pass) names a table of its session only.
  if (FTransaction && !FGroupTransaction && !FPass) return nullptr;
  if (FTransaction && FPassInTransaction && FSnapshot) return SnapshotReader();
  if (FTransaction && FPassInTransaction && (!FReadCommitted || FWroteOutsidePasses))
    return nullptr;
  if (std::shared_ptr<TPgConnection> idle = IdleReader()) return idle;
  if (FConnections.size() >= kMaxConnections) return nullptr;
  try {
    FConnections.push_back(std::make_shared<TPgConnection>(FTarget, FDescribed, FSecret));
  } catch (const EDatabaseError&) {
    // A server that takes no more sessions: the selects are opened in their turn.
    return nullptr;
  }
  return FConnections.back();
}

std::shared_ptr<TPgConnection> TPgConnectionPool::SnapshotReader() {
  if (FSnapshotReader) {
    // A select that failed aborted its transaction: nothing more is read there.
    if (FSnapshotReader->Leased || FSnapshotReader->Broken() ||
        FSnapshotReader->InFailedTransaction())
      return nullptr;
    return FSnapshotReader;
  }
  if (FSnapshotTried) return nullptr;
  FSnapshotTried = true;
  if (FSnapshotName.empty()) return nullptr;
  try {
    auto reader = std::make_shared<TPgConnection>(FTarget, FDescribed, FSecret);
    reader->RunAll({"begin transaction isolation level repeatable read, read only",
                    "set transaction snapshot " + QuotedStr(FSnapshotName)});
    reader->ReadsSnapshot = true;
    FSnapshotReader = std::move(reader);
  } catch (const EDatabaseError&) {
    // A server that takes no more sessions: the lookups are read where the transaction is.
    return nullptr;
  }
  return FSnapshotReader;
}

void TPgConnectionPool::EndSnapshotReader() {
  // Closing its session ends its transaction; selects still on their way are read by whoever
  // holds them, on a connection nobody hands out again.
  FSnapshotReader.reset();
  FSnapshotTried = false;
  FSnapshotName.clear();
}

void TPgConnectionPool::NoteStatement(const std::string& sql, bool write) {
  if (!FTransaction || FGroupTransaction || FPass || FWroteOutsidePasses) return;
  // An index changes no row that a select reads (a check's copy gets one).
  if (write && IsIndexCreation(sql)) return;
  FWroteOutsidePasses = write || !FTransaction->SureSelect(sql);
}

void TPgConnectionPool::RaiseWriterLost(const std::string& what) const {
  throw EDatabaseError(FHeld + " was lost: " + what, "");
}

void TPgConnectionPool::Flush() {
  for (auto& connection : FConnections) {
    if (connection->HasPosted()) connection->Settle();
  }
}

void TPgConnectionPool::Begin() {
  if (FTransaction) throw EDatabaseError("a transaction is already open on " + FDescribed, "begin");
  std::shared_ptr<TPgConnection> connection = Acquire();
  if (connection->InTransaction())
    throw EDatabaseError("a transaction opened with a statement is still open on " + FDescribed,
                         "begin");
  // In the same round trip: a transaction reading one snapshot from its first statement on (the
  // server's default isolation) sees nothing committed after it, which a connection apart would.
  const TPgResult isolation = connection->RunAll({"begin", "show transaction_isolation"});
  FReadCommitted = PQntuples(isolation.get()) == 1 &&
                   std::string_view(PQgetvalue(isolation.get(), 0, 0)) == "read committed";
  connection->ForgetCursors();
  // All-or-nothing runs, check and repair write as many rows as a run does: they go out in
  // batches as a group's do, a refused batch run again row by row behind its savepoint.
  connection->SetBatching(true);
  FTransaction = std::move(connection);
  FGroupTransaction = false;
  FSnapshot = false;
  FWroteOutsidePasses = false;
}

void TPgConnectionPool::BeginSnapshot() {
  Begin();
  FSnapshotName.clear();
  try {
    // Exported as the transaction's first query, in the same round trip (not possible later
    // inside a savepoint), for a connection apart to read the same snapshot.
    const TPgResult exported = FTransaction->RunAll(
        {"set transaction isolation level repeatable read", "select pg_export_snapshot()"});
    if (PQntuples(exported.get()) == 1) FSnapshotName = PQgetvalue(exported.get(), 0, 0);
  } catch (const EDatabaseError&) {
    // A server that exports none: the snapshot is read on this connection only.
    Rollback();
    Begin();
    try {
      FTransaction->Run("set transaction isolation level repeatable read");
    } catch (...) {
      Rollback();
      throw;
    }
  }
  FSnapshot = true;
}

void TPgConnectionPool::BeginGroup() {
  if (FTransaction) throw EDatabaseError("a transaction is already open on " + FDescribed, "begin");
  std::shared_ptr<TPgConnection> connection = Acquire();
  if (connection->InTransaction())
    throw EDatabaseError("a transaction opened with a statement is still open on " + FDescribed,
                         "begin");
  // Groups are many and short: their "begin" costs no round trip of its own.
  connection->PostBegin();
  connection->ForgetCursors();
  connection->HoldCursors();
  connection->SetBatching(true);
  FTransaction = std::move(connection);
  FGroupTransaction = true;
  FSnapshot = false;
}

void TPgConnectionPool::Commit() {
  if (!FTransaction) throw EDatabaseError("no transaction is open on " + FDescribed, "commit");
  EndSnapshotReader();
  std::shared_ptr<TPgConnection> connection = std::move(FTransaction);
  connection->SetBatching(false);
  connection->ForgetCursors();
  // The commit goes out behind the writes still on their way, and their answers come back in
  // its round trip; one of them failed, the server rolls back, and that failure is raised.
  const bool failed = !connection->HasPosted() && connection->InFailedTransaction();
  TPgResult done;
  try {
    done = connection->Run("commit");
  } catch (...) {
    connection->EndHeldCursors(false);
    if (!connection->Broken() && connection->InTransaction()) connection->Run("rollback");
    throw;
  }
  // The server answers "commit" of a failed transaction by rolling it back, without an error.
  const bool rolledBack = failed || std::string_view(PQcmdStatus(done.get())) == "ROLLBACK";
  connection->EndHeldCursors(!rolledBack);
  if (rolledBack)
    throw EDatabaseError(
        "the transaction on " + FDescribed + " was rolled back: a statement in it had failed",
        "commit");
}

void TPgConnectionPool::Rollback() {
  if (!FTransaction) return;
  EndSnapshotReader();
  std::shared_ptr<TPgConnection> connection = std::move(FTransaction);
  connection->SetBatching(false);
  connection->ForgetCursors();
  connection->EndHeldCursors(false);
  // A lost connection takes its transaction with it: the server has rolled it back.
  if (connection->Broken()) return;
  try {
    connection->Settle();
  } catch (const EDatabaseError&) {
    // The statement that failed is undone with the rest; the rollback goes on.
  }
  connection->Run("rollback");
}

namespace {

std::string Joined(const std::vector<std::string>& tables) {
  std::string joined;
  for (const std::string& table : tables) {
    if (!joined.empty()) joined += ", ";
    joined += table;
  }
  return joined;
}

bool IsLockTimeout(const EDatabaseError& error) {
  return std::string_view(error.what()).find("PostgreSQL error 55P03") != std::string_view::npos;
}

}  // namespace

void TPgConnectionPool::BeginPass(const std::vector<std::string>& read,
                                  const std::vector<std::string>& written) {
  if (FPass) throw EDatabaseError("a pass is already open on " + FDescribed, "begin");
  if (FTransaction && FGroupTransaction)
    throw EDatabaseError("a group of writes is still open on " + FDescribed, "begin");
  FPassInTransaction = FTransaction != nullptr;
  if (!FPassInTransaction) Begin();
  TPgConnection& connection = *FTransaction;
  try {
    // The pass's own transaction gets its first group's savepoint in the same round trip.
    if (!(FPassInTransaction && FSnapshot))
      LockTables(connection, read, written, FPassInTransaction ? "" : kPassSavepoint);
  } catch (...) {
    if (!FPassInTransaction) Rollback();
    throw;
  }
  // Always one savepoint open inside the pass's own transaction: a statement that fails
  // between two groups (a select) is undone alone, not with what the pass did before it.
  FPassGroupWritten = false;
  FPassFirstSelect = false;
  FPassWrote = false;
  FPass = true;
}

void TPgConnectionPool::HoldTables(const std::vector<std::string>& read,
                                   const std::vector<std::string>& written) {
  if (!FTransaction || FGroupTransaction)
    throw EDatabaseError("tables are held only inside a transaction on " + FDescribed,
                         "lock table");
  LockTables(*FTransaction, read, written, "");
}

void TPgConnectionPool::LockTables(TPgConnection& connection, const std::vector<std::string>& read,
                                   const std::vector<std::string>& written,
                                   const std::string& then) {
  // One round trip a try: a lock not had in time fails the statements behind it as well, and
  // the first failure, the lock's, is the one raised.
  std::vector<std::string> all{
      "savepoint varnex_pass_lock",
      "set local lock_timeout = " + std::to_string(kPassLockTryMilliseconds)};
  if (!written.empty()) all.push_back("lock table " + Joined(written) + " in exclusive mode");
  if (!read.empty()) all.push_back("lock table " + Joined(read) + " in share mode");
  all.push_back("set local lock_timeout to default");
  all.push_back("release savepoint varnex_pass_lock");
  if (!then.empty()) all.push_back(then);
  for (;;) {
    try {
      connection.RunAll(all);
      return;
    } catch (const EDatabaseError& error) {
      if (!IsLockTimeout(error) || connection.Broken()) throw;
    }
    connection.RunAll(
        {"rollback to savepoint varnex_pass_lock", "release savepoint varnex_pass_lock"});
    if (const int signal = RunInterruption())
      throw ERunInterrupted(
          signal,
          "stopped by " + SignalName(signal) + " while waiting for another session's writes to end",
          all[2]);
  }
}

void TPgConnectionPool::EndPass() {
  if (!FPass) return;
  FPass = false;
  FPassFirstSelect = false;
  if (FPassInTransaction) return;
  if (FTransaction && !FTransaction->Broken()) {
    try {
      FTransaction->Settle();
    } catch (const EDatabaseError&) {
      // Undone below with whatever failed since the last group.
    }
    if (FTransaction->InFailedTransaction())
      FTransaction->Run("rollback to savepoint varnex_group");
  }
  Commit();
}

void TPgConnectionPool::RollbackPass() {
  if (!FPass) return;
  FPass = false;
  FPassFirstSelect = false;
  if (!FPassInTransaction) Rollback();
}

void TPgConnectionPool::BeginGroupInPass() {
  // A pass whose transaction went with its connection, or was ended by the server, cannot
  // take writes any more: run elsewhere they would land outside it. The group's savepoint is
  // open already.
  if (!FTransaction || FTransaction->Broken() || !FTransaction->InTransaction()) {
    const std::string what = "the pass's transaction on " + FDescribed +
                             " is lost; its writes are not run again outside it";
    if (FTransaction && FTransaction == FWriter && FTransaction->Broken()) RaiseWriterLost(what);
    throw EDatabaseError(what, kPassSavepoint);
  }
}

void TPgConnectionPool::CommitGroupInPass() {
  if (!FTransaction)
    throw EDatabaseError("the pass's transaction on " + FDescribed + " is lost",
                         "release savepoint varnex_group");
  // Behind the writes on their way: their failure is raised here, as a commit's would be. The
  // next group's savepoint goes in the same round trip.
  FTransaction->RunAll({"release savepoint varnex_group", kPassSavepoint});
  FPassGroupWritten = false;
}

void TPgConnectionPool::RollbackGroupInPass() {
  if (!FTransaction || FTransaction->Broken()) return;
  try {
    FTransaction->Settle();
  } catch (const EDatabaseError&) {
    // The failed write goes with the rest of the group.
  }
  // The savepoint stays, for the group that follows.
  FTransaction->Run("rollback to savepoint varnex_group");
  FPassGroupWritten = false;
}
