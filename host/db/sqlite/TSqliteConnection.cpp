// The SQLite connection: opening, the statement pool keyed by skeleton, the shared snapshot.
#include "host/db/sqlite/TSqliteConnection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <utility>

#include "host/db/TLiftedStatement.h"
#include "host/db/TSqlScanner.h"
#include "host/db/sqlite/FreeDiskCheck.h"
#include "host/db/sqlite/SqliteErrorText.h"
#include "platform/EDatabaseError.h"

namespace {

// A transaction's changed pages stay in the page cache until it commits; once the cache is
// full they spill into the log page by page. A run's transaction keeps some 16 MiB before it
// spills, outside transactions SQLite's default cache (2 MiB) is enough.
constexpr const char* kTransactionCacheSize = "pragma cache_size=-16384";
constexpr const char* kCacheSize = "pragma cache_size=-2000";
// A connection serves one session on its one thread, so SQLite need not lock it on every call
// (several per column read).
constexpr int kOpenFlags = SQLITE_OPEN_NOMUTEX;
// Idle compiled statements kept for reuse; a run needs a few dozen distinct skeletons.
constexpr size_t kMaxIdleStatements = 256;
// Skeletons remembered for reuse; texts beyond them are compiled for one use.
constexpr size_t kMaxSkeletons = 1024;
// The log is checkpointed once it holds this many pages, some 32 MiB (SQLite's default is
// 1000). Every insert commits on its own and writes a few pages, and each checkpoint syncs the
// log and the database and copies the same hot pages again, so fewer, larger checkpoints are
// faster; but the log's size is free disk a run needs. At 8000 pages a run takes about as long
// as with a log four times that size, at 4000 a fifth longer (bench/varnex_wal_bench).
constexpr int kCheckpointFrames = 8000;
// Commits in a row whose checkpoint could not copy the whole log before that is told. Writes
// commit in groups, each of many statements, so a few in a row already mean a held log.
constexpr int kPinnedLogCommits = 3;
// A log that a long transaction or a reader made grow is cut back to this after a checkpoint,
// instead of keeping its largest size on disk: the bound's pages with their frame headers.
constexpr const char* kJournalSizeLimit = "pragma journal_size_limit = 32960000";
// Reads the database header, so it opens a read transaction and nothing more.
constexpr const char* kHolderStatement = "pragma schema_version";

bool FolderWritable(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

// A reader of a WAL database needs its -shm, which it cannot create in a folder it cannot write.
// Where no -wal with writes lies beside the file either, the file holds the whole database, and
// no connection has it open (a writer would have made both files): it is read as a file that
// does not change (no locks, no -shm).
bool ReadableOnlyAsImmutable(const std::string& path) {
  struct stat file {};
  // A -shm means a connection may have the database open: it is read as shared, or not at all.
  if (stat((path + "-shm").c_str(), &file) == 0) return false;
  return stat((path + "-wal").c_str(), &file) != 0 || file.st_size == 0;
}

// The path as an SQLite URI naming it immutable.
std::string ImmutableUri(const std::string& path) {
  std::string uri = "file:";
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 15];
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

// What SQLite left unread after the first statement holds none of its own.
bool OnlyBlanksOrSemicolons(const char* text) {
  return text == nullptr || SqlStatementCount(text) == 0;
}

}  // namespace

TSqliteConnection::TSqliteConnection(const std::string& path, TSqliteOpen open,
                                     std::chrono::milliseconds busyTimeout)
    : FPath(path), FBusyTimeout(busyTimeout), FReadOnly(open == TSqliteOpen::ReadOnly) {
  const int access = FReadOnly                  ? SQLITE_OPEN_READONLY
                     : open == TSqliteOpen::New ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                                : SQLITE_OPEN_READWRITE;
  // Empty when the file opened and its header could be read, else SQLite's reason.
  const auto openAs = [&](const std::string& name, int flags) -> std::string {
    int rc = sqlite3_open_v2(name.c_str(), &FDb, flags | kOpenFlags, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = FDb != nullptr ? ErrorText() : sqlite3_errstr(rc);
      sqlite3_close_v2(FDb);
      FDb = nullptr;
      return message;
    }
    sqlite3_extended_result_codes(FDb, 1);
    sqlite3_set_authorizer(FDb, &TSqliteConnection::Authorize, this);
    sqlite3_busy_timeout(FDb, static_cast<int>(FBusyTimeout.count()));
    try {
      // A file that is no database shows itself at the first statement that reads it, not at
      // the open; the header read changes nothing, so such a file is never written.
      ExecuteScript(open == TSqliteOpen::New ? "pragma journal_mode=WAL" : kHolderStatement);
    } catch (const EDatabaseError&) {
      std::string message = ErrorText();
      sqlite3_close_v2(FDb);
      FDb = nullptr;
      return message;
    }
    return {};
  };
  std::string failure = openAs(path, access);
  if (!failure.empty() && FReadOnly && !FolderWritable(path)) {
    if (ReadableOnlyAsImmutable(path) &&
        openAs(ImmutableUri(path), access | SQLITE_OPEN_URI).empty())
      failure.clear();
    else
      failure +=
          " (a WAL database whose -wal file holds writes is read only with its -shm file "
          "beside it, which this user cannot create in a folder it cannot write: open the "
          "database once where it can be written, or copy it with its -wal)";
  }
  if (!failure.empty())
    throw EDatabaseError("cannot open SQLite database '" + path + "': " + failure, "");
  if (FReadOnly) return;
  // The settings below last only as long as this connection. In a rollback journal,
  // synchronous=NORMAL could lose the database to a power cut, so there SQLite's FULL stays.
  sqlite3_stmt* mode = nullptr;
  bool wal = false;
  if (sqlite3_prepare_v2(FDb, "pragma journal_mode", -1, &mode, nullptr) == SQLITE_OK &&
      sqlite3_step(mode) == SQLITE_ROW) {
    wal = sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal") == 0;
  }
  sqlite3_finalize(mode);
  if (!wal) return;
  ExecuteScript("pragma synchronous=NORMAL");
  sqlite3_wal_hook(FDb, &TSqliteConnection::AfterCommit, this);
  ExecuteScript(kJournalSizeLimit);
  sqlite3_stmt* pageSize = nullptr;
  if (sqlite3_prepare_v2(FDb, "pragma page_size", -1, &pageSize, nullptr) == SQLITE_OK &&
      sqlite3_step(pageSize) == SQLITE_ROW) {
    FFrameBytes = sqlite3_column_int(pageSize, 0) + 24;  // a frame's header
  }
  sqlite3_finalize(pageSize);
}

std::string TSqliteConnection::ErrorText() const {
  return SqliteErrorText(FDb, FBusyTimeout);
}

TSqliteConnection::~TSqliteConnection() {
  sqlite3_finalize(FHolder);
  for (auto& [skeleton, slot] : FPool) {
    for (sqlite3_stmt* statement : slot.Idle) sqlite3_finalize(statement);
  }
  sqlite3_close_v2(FDb);
}

TStatementLease TSqliteConnection::Acquire(const std::string& sql) {
  LiftLiterals(sql, FSkeleton, FLiterals);
  const auto found = FPool.find(FSkeleton);
  if (found != FPool.end() && !found->second.Idle.empty()) {
    sqlite3_stmt* statement = found->second.Idle.back();
    found->second.Idle.pop_back();
    --FIdleCount;
    return Bind(statement, &found->second);
  }
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  TSqliteAccess access;
  FCompiling = &access;
  int rc = sqlite3_prepare_v3(FDb, FSkeleton.c_str(), static_cast<int>(FSkeleton.size()),
                              SQLITE_PREPARE_PERSISTENT, &statement, &tail);
  FCompiling = nullptr;
  if (rc == SQLITE_OK && statement != nullptr && OnlyBlanksOrSemicolons(tail) &&
      sqlite3_bind_parameter_count(statement) == static_cast<int>(FLiterals.size())) {
    TStatementPoolSlot* slot = found != FPool.end()           ? &found->second
                               : FPool.size() < kMaxSkeletons ? &FPool[FSkeleton]
                                                              : nullptr;
    if (slot != nullptr) slot->Access = access;
    return Bind(statement, slot, std::move(access));
  }
  sqlite3_finalize(statement);
  // Parameters are not allowed everywhere (DDL defaults, several statements in one text):
  // such texts run as written, uncached.
  access = TSqliteAccess();
  FCompiling = &access;
  rc = sqlite3_prepare_v2(FDb, sql.c_str(), static_cast<int>(sql.size()), &statement, &tail);
  FCompiling = nullptr;
  if (rc != SQLITE_OK) {
    std::string message = ErrorText();
    sqlite3_finalize(statement);
    throw EDatabaseError(message, sql);
  }
  if (statement == nullptr) throw EDatabaseError("the text holds no statement", sql);
  TStatementLease lease(shared_from_this(), statement, nullptr, std::move(access));
  lease.MoreStatements = !OnlyBlanksOrSemicolons(tail);
  return lease;
}

void TSqliteConnection::Return(TStatementPoolSlot& slot, sqlite3_stmt* statement) {
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (FIdleCount >= kMaxIdleStatements) {
    sqlite3_finalize(statement);
    return;
  }
  slot.Idle.push_back(statement);
  ++FIdleCount;
}

void TSqliteConnection::ExecuteScript(const std::string& sql) {
  DetachReaders();
  // Statement by statement, as SQLite splits them, so that an error names its statement.
  const char* const text = sql.c_str();
  for (const char* at = text; *at != '\0';) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(FDb, at, -1, &statement, &tail);
    const bool prepared = rc == SQLITE_OK;
    if (statement != nullptr) {
      while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      }
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
      const std::string message = ErrorText();
      sqlite3_finalize(statement);
      // A text that does not compile has no end SQLite can tell: its end is our next semicolon.
      const std::string_view rest(
          at, prepared ? static_cast<size_t>(tail - at) : sql.size() - (at - text));
      const std::vector<std::string_view> pieces = SqlStatements(rest);
      std::string_view failed = rest;
      if (!pieces.empty()) {
        const std::string_view last = prepared ? pieces.back() : pieces.front();
        failed = std::string_view(pieces.front().data(),
                                  last.data() + last.size() - pieces.front().data());
      }
      throw EDatabaseError(message, std::string(failed));
    }
    sqlite3_finalize(statement);
    if (tail == nullptr || tail == at) break;
    at = tail;
  }
}

void TSqliteConnection::DetachReaders() {
  while (!FReaders.empty()) FReaders.back()->Detach();  // each removes itself
  ReleaseSnapshot();
}

void TSqliteConnection::BeforeWrite(const TSqliteAccess& write) {
  if (!InTransaction()) {
    DetachReaders();
    return;
  }
  // From the back: a detached reader removes itself, leaving those before it in place.
  for (size_t i = FReaders.size(); i-- > 0;) {
    if (!WritesApart(FReaders[i]->ReadAccess(), write)) FReaders[i]->Detach();
  }
}

int TSqliteConnection::Step(sqlite3_stmt* statement, TSqliteAccess& access) {
  TSqliteAccess* const outer = std::exchange(FStepping, &access);
  ++FSteps;
  const int rc = sqlite3_step(statement);
  FStepping = outer;
  return rc;
}

int TSqliteConnection::Authorize(void* self, int action, const char* name, const char* detail,
                                 const char* schema, const char* trigger) {
  (void)detail;
  auto* connection = static_cast<TSqliteConnection*>(self);
  TSqliteAccess* into = connection->FCompiling;
  if (into == nullptr && connection->FStepping != nullptr) {
    // The statement stepping is compiled again: what it reaches now replaces what it did.
    into = connection->FStepping;
    if (into->Recompiled != connection->FSteps) {
      *into = TSqliteAccess();
      into->Recompiled = connection->FSteps;
    }
  }
  if (into != nullptr) into->Note(action, name, schema, trigger);
  return SQLITE_OK;
}

void TSqliteConnection::Begin() {
  if (InTransaction()) throw EDatabaseError("a transaction is already open", "begin");
  // Immediate: the write lock is taken (or waited for) now, not at some write mid-run.
  ExecuteScript(kTransactionCacheSize);
  ExecuteScript("begin immediate");
  FChangesAtBegin = sqlite3_total_changes64(FDb);
}

void TSqliteConnection::BeginReading() {
  if (InTransaction()) throw EDatabaseError("a transaction is already open", "begin");
  ExecuteScript(kTransactionCacheSize);
  ExecuteScript("begin");
}

void TSqliteConnection::ExecuteInTransaction(const std::string& sql) {
  if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    throw EDatabaseError(ErrorText(), sql);
}

void TSqliteConnection::Commit() {
  if (!InTransaction()) {
    throw EDatabaseError("no transaction is open to commit (an error may have rolled it back)",
                         "commit");
  }
  ExecuteScript("commit");
  ExecuteScript(kCacheSize);
}

void TSqliteConnection::Rollback() {
  if (InTransaction()) ExecuteScript("rollback");
  ExecuteScript(kCacheSize);
}

void TSqliteConnection::CheckFreeDisk(const std::string& sql, const TSqliteAccess& access) {
  // A read-only connection writes temporary tables only, never the database's folder.
  if (FReadOnly || access.DeletedTable.empty()) return;
  try {
    CheckFreeDiskForDelete(FDb, sql, access);
    return;
  } catch (const EDatabaseError&) {
    // The log of the writes before (a pass's rows, up to a checkpoint's worth) still fills the
    // disk, although SQLite would write the delete's frames over them once they are copied into
    // the database. A transaction that holds no write yet (a group's first statement) is let go
    // for as long as the log is copied and cut to nothing; one holding writes keeps its log.
    const bool empty = !InTransaction() || sqlite3_total_changes64(FDb) == FChangesAtBegin;
    if (!empty || !FReaders.empty() || FHolding || !ResetLog()) throw;
  }
  CheckFreeDiskForDelete(FDb, sql, access);
}

bool TSqliteConnection::ResetLog() {
  const bool inTransaction = InTransaction();
  if (inTransaction) ExecuteScript("rollback");
  int logFrames = 0;
  int copiedFrames = 0;
  // Waits for other connections' readers up to the busy timeout; still held, the log stays.
  const int rc =
      sqlite3_wal_checkpoint_v2(FDb, "main", SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &copiedFrames);
  if (inTransaction) Begin();
  return rc == SQLITE_OK;
}

int TSqliteConnection::AfterCommit(void* self, sqlite3* db, const char* name, int frames) {
  // What sqlite3_wal_autocheckpoint does, with a look at how far the checkpoint got.
  if (frames < kCheckpointFrames) return SQLITE_OK;
  int logFrames = 0;
  int copiedFrames = 0;
  sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames);
  auto* connection = static_cast<TSqliteConnection*>(self);
  // Our own readers let their snapshots go before each write, so frames left behind commit
  // after commit are another connection's: the log cannot start over and grows with each write.
  // A reader that only passes by holds it back for a commit or two.
  connection->FUnfinishedCheckpoints =
      copiedFrames < logFrames ? connection->FUnfinishedCheckpoints + 1 : 0;
  if (connection->FUnfinishedCheckpoints == kPinnedLogCommits && !connection->FPinnedLogTold) {
    connection->FPinnedLogTold = true;
    std::cerr << "erphost: warning: another connection keeps a read of " << connection->FPath
              << " open, so SQLite's log cannot start over and grows with every write (now "
              << static_cast<long long>(frames) * connection->FFrameBytes / 1000000
              << " MB); the run goes on, "
              << "slower and needing more disk: end that program's open read or transaction, "
                 "or close it, and the log is reset at the next checkpoint\n";
  }
  return SQLITE_OK;
}

void TSqliteConnection::DataSetOpened(bool reads) {
  // The transaction holds its snapshot by itself.
  if (FOpenDataSets++ > 0 && reads && !InTransaction()) HoldSnapshot();
}

void TSqliteConnection::DataSetClosed() {
  if (--FOpenDataSets == 0) ReleaseSnapshot();
}

TStatementLease TSqliteConnection::Bind(sqlite3_stmt* statement, TStatementPoolSlot* slot,
                                        TSqliteAccess access) {
  for (size_t i = 0; i < FLiterals.size(); ++i) {
    const std::string_view literal = FLiterals[i];
    const int index = static_cast<int>(i + 1);
    if (literal.find('\'') == std::string_view::npos) {
      // Never a null pointer, even when empty: an empty literal is text, not NULL.
      sqlite3_bind_text(statement, index, literal.data(), static_cast<int>(literal.size()),
                        SQLITE_STATIC);
    } else {
      const std::string value = Unquoted(literal);
      sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT);
    }
  }
  return TStatementLease(shared_from_this(), statement, slot, std::move(access));
}

void TSqliteConnection::HoldSnapshot() {
  if (FHolding) return;
  if (FHolder == nullptr && sqlite3_prepare_v3(FDb, kHolderStatement, -1, SQLITE_PREPARE_PERSISTENT,
                                               &FHolder, nullptr) != SQLITE_OK) {
    sqlite3_finalize(std::exchange(FHolder, nullptr));
    return;  // then every select takes its own snapshot
  }
  // Paused on its row, the statement keeps the read transaction open until reset.
  FHolding = sqlite3_step(FHolder) == SQLITE_ROW;
  if (!FHolding) sqlite3_reset(FHolder);
}

void TSqliteConnection::ReleaseSnapshot() {
  if (!FHolding) return;
  sqlite3_reset(FHolder);
  FHolding = false;
}
