// One SQLite connection: its pool of compiled statements, its open readers and its snapshot.
//
// The central rule of this backend: before any statement that writes, every open reader has
// taken its remaining rows aside and let its statement go, and no read snapshot is held. A
// snapshot older than the write could not write at all, and one kept open under a reader
// would stop every checkpoint from starting the log over, so the log would grow without end.
//
// A reader (TSqliteDataSet) is in one of three states:
//
//   STEPPING   It holds a statement part-way through its rows and is on this connection's
//              reader list. The statement keeps a read transaction, and so a snapshot, open.
//   SPOOLED    Its rows not yet read are in a row spool (memory, then a temporary file). It
//              holds no statement and no snapshot.
//   DONE       It has stepped past its last row, or failed. It holds nothing.
//
// Who moves a reader:
//
//   (start) -> STEPPING    the reader, when made and on First() after its first row (it runs
//                          its select again).
//   STEPPING -> DONE       the reader, on stepping past the end or on an error.
//   STEPPING -> SPOOLED    the connection, through TSteppingReader::Detach, in DetachReaders;
//                          and the reader itself when asked for its RecordCount.
//
// Beside the readers' own, the connection may hold one shared snapshot:
//
//   RELEASED   Each select takes and drops its own read transaction.
//   HELD       The holder statement is paused on its row, so the selects run between two
//              writes (the lookups of a row) share one read transaction instead of each
//              locking and unlocking the log.
//
// Only the connection moves it: RELEASED -> HELD in DataSetOpened, when a reading data set
// opens while another is open; HELD -> RELEASED in DetachReaders and when the last open data
// set closes.
//
// BeforeWrite is called by every path that writes: the database's Execute for a statement
// SQLite does not call read-only, and a data set opened on one; ExecuteScript detaches all.
// What a statement reads and writes is SQLite's own account of it (its authorizer, while the
// statement compiles), kept with the compiled statement.
//
// Inside a transaction (Begin to Commit or Rollback) the rule narrows. No checkpoint can pass
// the open transaction anyway, so a reader pins nothing that the transaction does not, and
// every statement runs in the transaction's one snapshot. Only a reader that may read the
// table being written takes its rows aside, because what a select sees of its own
// connection's changes to its table while it steps is left undefined. Before Begin, Commit
// and Rollback every reader is detached: none may keep a snapshot across them.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/db/sqlite/TLogWriteback.h"
#include "host/db/sqlite/TSqliteAccess.h"
#include "host/db/sqlite/TStatementLease.h"
#include "host/db/sqlite/TStatementPoolSlot.h"
#include "host/db/sqlite/TSteppingReader.h"

// How a connection opens its file. A database's journal mode persists in the file and other
// programs rely on it, so only a database this connection creates is put in WAL mode; an
// existing one keeps the mode it has, and a read-only one is never written at all.
enum class TSqliteOpen { New, Existing, ReadOnly };

class TSqliteConnection : public std::enable_shared_from_this<TSqliteConnection> {
 public:
  // Opens `path` as `open` says; a statement waits up to `busyTimeout` for another
  // connection's write lock. Raises EDatabaseError naming the file.
  TSqliteConnection(const std::string& path, TSqliteOpen open,
                    std::chrono::milliseconds busyTimeout);
  ~TSqliteConnection();
  TSqliteConnection(const TSqliteConnection&) = delete;
  TSqliteConnection& operator=(const TSqliteConnection&) = delete;

  const std::string& Path() const { return FPath; }
  std::chrono::milliseconds BusyTimeout() const { return FBusyTimeout; }
  // SQLite's message for the last error on this connection (see SqliteErrorText).
  std::string ErrorText() const;

  // A statement for `sql` with its literals bound, ready to step; `sql` must outlive it.
  TStatementLease Acquire(const std::string& sql);
  // Takes back a leased statement for its slot's next use.
  void Return(TStatementPoolSlot& slot, sqlite3_stmt* statement);
  // Runs a text of any number of statements as it stands.
  void ExecuteScript(const std::string& sql);

  void AddReader(TSteppingReader* reader) { FReaders.push_back(reader); }
  void RemoveReader(TSteppingReader* reader) {
    FReaders.erase(std::remove(FReaders.begin(), FReaders.end(), reader), FReaders.end());
  }
  // Before a statement that writes: every reader to SPOOLED, the snapshot to RELEASED.
  void DetachReaders();
  // Before a statement that writes `write`: outside a transaction DetachReaders, inside one
  // only the readers of a table it writes (all, for a statement that does more than write rows).
  void BeforeWrite(const TSqliteAccess& write);
  // sqlite3_step of a statement of this connection whose tables are `access`: should SQLite
  // compile it again meanwhile (the schema changed), `access` is what that compile told.
  int Step(sqlite3_stmt* statement, TSqliteAccess& access);

  // One transaction that takes the write lock at once. Raise EDatabaseError when one is
  // already open (Begin) or none is (Commit: SQLite rolls back by itself after some errors).
  // Rollback without an open transaction does nothing: it was undone already.
  void Begin();
  void Commit();
  void Rollback();
  // A transaction that writes only temporary tables and reads the database as of one
  // snapshot, for a connection that opened it read-only.
  void BeginReading();
  // A savepoint's statement inside the open transaction ("savepoint x", "release x"): the
  // readers go on stepping in the transaction's one snapshot. Raises EDatabaseError.
  void ExecuteInTransaction(const std::string& sql);
  bool ReadOnly() const { return FReadOnly; }
  bool InTransaction() const { return sqlite3_get_autocommit(FDb) == 0; }

  // After a statement that wrote.
  void Written() { FWriteback.Written(FDb); }

  // The free-disk check before the statement `sql`, which writes `access`: when it is a delete
  // whose log would not fit on the database's disk, raises EDatabaseError with the sizes
  // (needed, free, where). Short of room, a log whose every write is committed is first copied
  // into the database and cut to nothing, where no reader of this connection is open and the
  // open transaction (reopened meanwhile) holds no write yet.
  void CheckFreeDisk(const std::string& sql, const TSqliteAccess& access);

  // Counts the open data sets, which decide whether the shared snapshot is held.
  void DataSetOpened(bool reads);
  void DataSetClosed();

 private:
  // A TRUNCATE checkpoint, outside the transaction when one is open; false when the log
  // could not be cut (another connection's read holds it).
  bool ResetLog();
  TStatementLease Bind(sqlite3_stmt* statement, TStatementPoolSlot* slot,
                       TSqliteAccess access = {});
  // SQLite's authorizer: tells each action of a compile to the access being gathered, and
  // allows them all (nothing is refused here; the job's statements are the job's own).
  static int Authorize(void* self, int action, const char* name, const char* detail,
                       const char* schema, const char* trigger);
  // SQLite's checkpoint after a commit, which also tells when another connection's snapshot
  // keeps the log from starting over.
  static int AfterCommit(void* self, sqlite3* db, const char* name, int frames);
  void HoldSnapshot();
  void ReleaseSnapshot();

  std::string FPath;
  std::chrono::milliseconds FBusyTimeout;
  sqlite3* FDb = nullptr;
  // Slots are never removed, so a lease may point at its own.
  std::unordered_map<std::string, TStatementPoolSlot> FPool;
  size_t FIdleCount = 0;
  // The last statement's skeleton and literals, kept to reuse their storage.
  std::string FSkeleton;
  std::vector<std::string_view> FLiterals;
  TLogWriteback FWriteback;
  // The access a compile of Acquire gathers into; null for every other compile.
  TSqliteAccess* FCompiling = nullptr;
  // The statement stepping in Step, whose compile SQLite may make again, and the steps so far.
  TSqliteAccess* FStepping = nullptr;
  uint64_t FSteps = 0;
  std::vector<TSteppingReader*> FReaders;  // the readers in STEPPING
  sqlite3_stmt* FHolder = nullptr;
  bool FHolding = false;  // the shared snapshot is HELD
  int FOpenDataSets = 0;
  bool FReadOnly = false;
  // sqlite3_total_changes64 when Begin opened the transaction: equal while it holds no write.
  sqlite3_int64 FChangesAtBegin = -1;
  int FUnfinishedCheckpoints = 0;  // in a row
  bool FPinnedLogTold = false;
  int FFrameBytes =
      4096 + 24;  // a page in the log  // the warning on a log another snapshot keeps was given
};
