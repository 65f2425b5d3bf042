// The SQLite backend: one connection with a pool of compiled statements keyed by their
// literal-free skeleton, and data sets that step through their rows on demand until the
// connection writes (the rule is set out in sqlite/TSqliteConnection.h).
#include "host/db/sqlite/TSqliteDatabase.h"

#include <sqlite3.h>

#include <memory>
#include <utility>

#include "host/db/TPrivateCopy.h"
#include "host/db/sqlite/SqliteErrorText.h"
#include "host/db/sqlite/SqliteRowsAlike.h"
#include "host/db/sqlite/TSqliteConnection.h"
#include "host/db/sqlite/TSqliteDataSet.h"
#include "host/db/sqlite/TSqliteLedgerLock.h"
#include "host/db/sqlite/TStatementLease.h"
#include "platform/EDatabaseError.h"

namespace {

// A writing transaction holds the whole database, so nothing needs locking row by row or one
// init at a time; statistics are SQLite's own business unless asked for.
const TBackendDialect kSqliteDialect{
    "rowid",
    [](const std::string& quotedId) { return "rowid = cast(" + quotedId + " as integer)"; },
    "",
    "",
    "",
};

class TSqliteDatabase : public TDatabase {
 public:
  TSqliteDatabase(const std::string& path, TSqliteOpen open, std::chrono::milliseconds busyTimeout)
      : FConnection(std::make_shared<TSqliteConnection>(path, open, busyTimeout)) {}

  void Execute(const std::string& sql) override {
    TStatementLease lease = FConnection->Acquire(sql);
    if (lease.MoreStatements) {
      lease = TStatementLease();
      FConnection->ExecuteScript(sql);
      return;
    }
    const bool writes = sqlite3_stmt_readonly(lease.Get()) == 0;
    if (writes) {
      FConnection->BeforeWrite(lease.Access());
      FConnection->CheckFreeDisk(sql, lease.Access());
    }
    int rc;
    while ((rc = lease.Step()) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
      throw EDatabaseError(SqliteErrorText(lease.Handle(), FConnection->BusyTimeout()), sql);
    if (writes) FConnection->Written();
  }

  std::unique_ptr<TDataSet> Open(const std::string& sql) override {
    return std::make_unique<TSqliteDataSet>(sql, FConnection);
  }

  void Begin() override { FConnection->Begin(); }
  void Commit() override { FConnection->Commit(); }
  void Rollback() override { FConnection->Rollback(); }

  // The write lock is the whole database's: taken at once, it holds every other writer off
  // (they wait on their busy timeout) until the pass commits.
  void BeginPass(const TPassTables& /*tables*/) override {
    if (FPass) throw EDatabaseError("a pass is already open", "begin");
    FPassInTransaction = FConnection->InTransaction();
    if (!FPassInTransaction) {
      if (FConnection->ReadOnly()) {
        FConnection->BeginReading();
      } else {
        FConnection->Begin();
      }
    }
    FPass = true;
  }
  void EndPass() override {
    if (!FPass) return;
    FPass = false;
    if (!FPassInTransaction) FConnection->Commit();
  }
  void RollbackPass() override {
    if (!FPass) return;
    FPass = false;
    if (!FPassInTransaction) FConnection->Rollback();
  }
  bool InPass() const override { return FPass; }

  void BeginGroup() override {
    if (!FPass) return Begin();
    RefuseLostPass("savepoint");
    FConnection->ExecuteInTransaction(kGroupSavepoint);
  }
  void CommitGroup() override {
    if (!FPass) return Commit();
    RefuseLostPass("release");
    FConnection->ExecuteInTransaction(kGroupRelease);
  }
  void RollbackGroup() override {
    if (!FPass) return Rollback();
    if (!FConnection->InTransaction()) return;
    // What a reader would see of its own table's rows being put back is not defined.
    FConnection->DetachReaders();
    FConnection->ExecuteInTransaction(kGroupRollback);
    FConnection->ExecuteInTransaction(kGroupRelease);
  }

  TDatabaseKind Kind() const override { return TDatabaseKind::Sqlite; }
  std::string Describe() const override { return "SQLite database " + FConnection->Path(); }

  // On the file, so that any connection to it sees the lock.
  std::unique_ptr<TLedgerLock> LedgerLock() override {
    return MakeSqliteLedgerLock(FConnection->Path());
  }

  // In the connection's temporary database, which is found before its main one. A new row takes
  // the rowid after the table's largest, so rowid orders both tables' rows as they were written
  // (the copy's own, copied in rowid order, before them); read without an index, they come in
  // that order without a sort.
  std::unique_ptr<TPrivateCopy> PrivateCopy(const std::string& table,
                                            const std::string& leftOut) override {
    // A read-only connection (a check's) reads the database in one transaction from the copy
    // to its drop: what the passes read and what the copy is compared with is one state of it,
    // as a server's snapshot gives them, and the copy's pages reach the temporary file only
    // when they outgrow its cache, not at each pass's end. The rollback at the drop takes the
    // copy with it, without freeing its pages one by one. Elsewhere (a repair's transaction,
    // which goes on after the drop) the copy is dropped.
    const bool own = FConnection->ReadOnly() && !FConnection->InTransaction();
    if (own) FConnection->BeginReading();
    // The copy's pages stay in memory up to the bound a run's transaction keeps before they go
    // to the temporary file (2 MiB otherwise, far less than the copy of a month's ledger).
    try {
      Execute(kCopyCacheSize);
      Execute("create temp table " + table + " as " + TPrivateCopy::CopiedRows(table, leftOut) +
              " order by rowid");
    } catch (...) {
      if (own) FConnection->Rollback();
      throw;
    }
    return std::make_unique<TPrivateCopy>(
        "main." + table, "temp." + table,
        [this, table, own] {
          if (own) {
            FConnection->Rollback();
          } else {
            Execute("drop table temp." + table);
          }
        },
        TPrivateCopy::TWriteOrder{" not indexed", "rowid"},
        [connection = FConnection](const std::string& first, const std::string& second,
                                   const TPrivateCopy::TEachRow& row) {
          return SqliteRowsAlike(connection, first, second, row);
        });
  }

  // Text compares as bytes unless a collation says otherwise.
  std::string ByteOrder() const override { return ""; }
  const TBackendDialect& Dialect() const override { return kSqliteDialect; }

 private:
  static constexpr const char* kCopyCacheSize = "pragma temp.cache_size=-16384";
  static constexpr const char* kGroupSavepoint = "savepoint varnex_group";
  static constexpr const char* kGroupRelease = "release varnex_group";
  static constexpr const char* kGroupRollback = "rollback to varnex_group";

  // An error SQLite answered by rolling the whole transaction back took the pass with it: its
  // writes must not go on outside it, where other sessions have written meanwhile.
  void RefuseLostPass(const char* statement) const {
    if (!FConnection->InTransaction())
      throw EDatabaseError(
          "the pass's transaction was rolled back by an earlier error; its writes are not run "
          "again outside it",
          statement);
  }

  // Shared with the open data sets, which may outlive this object.
  std::shared_ptr<TSqliteConnection> FConnection;
  bool FPass = false;
  // The pass began inside a transaction of Begin, which it leaves to its caller.
  bool FPassInTransaction = false;
};

}  // namespace

std::unique_ptr<TDatabase> OpenSqliteDatabase(const std::string& path, TSqliteOpen open,
                                              std::chrono::milliseconds busyTimeout) {
  return std::make_unique<TSqliteDatabase>(path, open, busyTimeout);
}
