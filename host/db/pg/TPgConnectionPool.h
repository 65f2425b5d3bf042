// The connections of one PostgreSQL database: one while nothing streams, one more per data set
// that is still being read, so statements can run while a large select is open.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/db/ServerTarget.h"
#include "host/db/pg/TPgConnection.h"

// Why more than one: a connection streaming a select in single-row mode can run nothing else
// until the select is read to its end, and the job writes and looks rows up while it reads its
// source lines. Inside a transaction everything must stay on one connection, so there a select
// is read through a cursor instead.
class TPgConnectionPool {
 public:
  // Opens the first connection at once, so a wrong target fails here.
  explicit TPgConnectionPool(const TServerTarget& target);

  // A connection that no data set streams from (the one holding a transaction, if any); opens
  // one when every connection streams. Raises when the transaction's connection is lost.
  std::shared_ptr<TPgConnection> Acquire();
  // The target with its password masked.
  const std::string& Described() const { return FDescribed; }

  // Reads the results of statements still on their way; raises the first failure.
  void Flush();
  // TPgConnection::ReadAhead on the connection a select would start on now.
  std::vector<TPgResult> ReadAhead(const std::vector<std::string>& selects) {
    return Acquire()->ReadAhead(selects);
  }

  // For TPgConnection::SendAhead: an idle connection other than the transaction's and the held
  // writer's, with nothing on its way; opened when there is none, without reading what other
  // connections have on their way (the selects need not see it). Null when none can be had,
  // and inside a transaction that Begin opened, but for a pass in it that holds its tables
  // (read committed, not a snapshot's) where nothing but passes wrote: the pass's locks keep every
  // table it reads as the transaction sees it but for the tables passes write, which the caller
  // does not read apart (TDatabase::PassInTransaction). Inside a snapshot's transaction
  // (BeginSnapshot), a pass's reader is the snapshot reader: it reads that snapshot, imported,
  // so it sees every table as the transaction does but for what the transaction wrote.
  std::shared_ptr<TPgConnection> AheadReader();
  // Inside a transaction of Begin, a statement of the caller's outside a pass: unless it is a
  // sure select, it may have written what a connection apart would not see.
  void NoteStatement(const std::string& sql, bool write);
  bool PassInTransaction() const { return FPass && FPassInTransaction; }

  // One transaction at a time, on one connection, until Commit or Rollback.
  void Begin();
  // The same, reading one snapshot of the database throughout (repeatable read): a pass inside
  // it needs no locks to see one state, and takes none.
  void BeginSnapshot();
  // The same, for a group of writes: a select it opens goes on reading after its commit.
  void BeginGroup();
  // Raises when the transaction failed (it is rolled back then) or none is open.
  void Commit();
  // Nothing to do when none is open.
  void Rollback();

  // A pass's transaction (TDatabase::BeginPass): `read` held in share mode, `written` in
  // exclusive mode, until it ends; inside a transaction of Begin the locks are only added to it.
  // A lock not had at once is waited for in tries of kPassLockTry, each given up with every
  // lock of the try, so that a writer holding one table while it waits for another the pass
  // holds goes on, and no deadlock ends either side.
  void BeginPass(const std::vector<std::string>& read, const std::vector<std::string>& written);
  void EndPass();
  void RollbackPass();
  bool InPass() const { return FPass; }
  static constexpr int kPassLockTryMilliseconds = 200;
  static constexpr const char* kPassSavepoint = "savepoint varnex_group";
  // A group inside a pass is a savepoint of its transaction.
  void BeginGroupInPass();
  // A write went out inside the pass; the group savepoint's end forgets it.
  void NoteWriteInPass() {
    FPassGroupWritten = true;
    if (!FPassWrote) FPassFirstSelect = FPassInTransaction;
    FPassWrote = true;
  }
  // Inside a pass's own transaction, nothing written since its savepoint was set.
  bool PassGroupEmpty() const { return FPass && !FPassInTransaction && !FPassGroupWritten; }
  // Inside a pass in a transaction of Begin, true once for the first select after its first
  // write (its source lines, read right after its delete), which may then run behind a
  // savepoint of its own.
  bool TakePassFirstSelect() { return std::exchange(FPassFirstSelect, false); }
  // The locks of BeginPass, added to the transaction of Begin; raises outside one.
  void HoldTables(const std::vector<std::string>& read, const std::vector<std::string>& written);
  void CommitGroupInPass();
  void RollbackGroupInPass();
  // The connection holding the transaction that Begin opened; null outside one.
  const TPgConnection* Transaction() const { return FTransaction.get(); }

  // Where a lock of the session is taken: the held writer, else a connection Acquire gives.
  std::shared_ptr<TPgConnection> Writer();
  // From now on `writer`'s session holds `held` ("the ledger's lock"). Every statement runs on
  // the writer then, bar a select larger than one window; it is never leased to a stream and
  // never replaced, and once it is lost every statement raises "<held> was lost: ...". So a run
  // whose lock went with its session has no connection left to write on.
  void HoldOnWriter(std::shared_ptr<TPgConnection> writer, std::string held);
  // The writer holds nothing any more: connections are handed out as before.
  void ReleaseWriter();
  // The server ended a session the pool held idle (a restart ends them all): every connection
  // that no data set streams from is dropped, and the next statement connects again. Nothing
  // is done while a writer holds a lock or a transaction is open: those sessions must not be
  // replaced.
  void ForgetIdleSessions();
  // Where a select starts: as Acquire, so that it follows the writes still on their way on the
  // same connection; but where the held writer is outside a transaction with nothing on its
  // way, or the select's shape outgrew one window on it before, another connection (once the
  // writer's writes are read).
  std::shared_ptr<TPgConnection> AcquireForSelect(const std::string& sql);
  // A select on `connection` must end within one window: it is the held writer, and no
  // transaction keeps everything on it.
  bool KeepsFree(const TPgConnection& connection) const;
  // For a select that outgrew the window on the held writer: a connection to stream it on.
  // Its shape is remembered, so that the next such select starts there.
  std::shared_ptr<TPgConnection> MoveLargeSelect(const std::string& sql);

 private:
  // An idle connection other than the held writer (none holding a transaction); opens one when
  // there is none.
  std::shared_ptr<TPgConnection> Reader();
  // The same, or null where there is none (lost idle ones are dropped on the way).
  std::shared_ptr<TPgConnection> IdleReader();
  [[noreturn]] void RaiseWriterLost(const std::string& what) const;
  // Then runs `then` (when given) in the same round trip.
  void LockTables(TPgConnection& connection, const std::vector<std::string>& read,
                  const std::vector<std::string>& written, const std::string& then);
  std::shared_ptr<TPgConnection> Opened();
  // The connection reading the snapshot of FTransaction in a read-only transaction of its own;
  // null when it cannot be had (then nothing is read apart until the transaction ends).
  std::shared_ptr<TPgConnection> SnapshotReader();
  // The transaction ended: so does the snapshot reader's.
  void EndSnapshotReader();

  std::string FTarget;
  std::string FDescribed;
  std::string FSecret;
  std::vector<std::shared_ptr<TPgConnection>> FConnections;
  std::shared_ptr<TPgConnection> FTransaction;
  bool FGroupTransaction = false;  // FTransaction was opened by BeginGroup
  bool FPass = false;
  bool FSnapshot = false;
  bool FPassGroupWritten = false;  // FTransaction was opened by BeginSnapshot
  bool FPassFirstSelect = false;
  bool FPassWrote = false;  // the pass has written
  // The pass's locks were added to a transaction of Begin, which outlives the pass.
  bool FPassInTransaction = false;
  // A statement of the transaction of Begin, outside its passes, may have written: nothing of
  // it is read apart until it ends.
  bool FWroteOutsidePasses = false;
  // The transaction of Begin sees what is committed at each statement's start, as a connection
  // apart does.
  bool FReadCommitted = false;
  // States of the snapshot reader: not tried yet (both false), open (FSnapshotReader), or
  // refused for the rest of the transaction (FSnapshotTried without a reader).
  std::shared_ptr<TPgConnection> FSnapshotReader;
  bool FSnapshotTried = false;
  // What BeginSnapshot exported of its transaction's snapshot; empty when none was.
  std::string FSnapshotName;
  // Set while the writer's session holds something (FHeld names it).
  std::shared_ptr<TPgConnection> FWriter;
  std::string FHeld;
  // Shapes (literals lifted) of selects that outgrew one window on the held writer.
  std::unordered_set<std::string> FLargeShapes;
};
