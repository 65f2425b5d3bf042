// The replay of traced statements on SQLite: one transaction, skeletons compiled once.
#include "bench/SqliteReplay.h"

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "bench/StatementTrace.h"
#include "host/db/TLiftedStatement.h"

namespace {

// Runs a list of SQL statements on one SQLite connection inside a single transaction, timing it
// and counting the ledger rows it deletes and inserts. Each statement is split into a skeleton and
// its literals; the skeleton picks a compiled statement from a map, the literals are bound, and it
// is stepped to its end. The small structs are the cleanup: locals die in reverse order, so on an
// error the rollback comes first, then the finalizing, then the close.
struct TCloseDatabase {
  void operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }
};
struct TFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
// Rolls the open transaction back unless it was committed.
struct TOpenTransaction {
  sqlite3* Handle;
  bool Committed = false;
  ~TOpenTransaction() {
    if (!Committed) sqlite3_exec(Handle, "rollback", nullptr, nullptr, nullptr);
  }
};

}  // namespace

TReplayResult ReplayOnSqlite(const std::string& db, const std::vector<std::string>& statements) {
  sqlite3* opened = nullptr;
  const int openRc = sqlite3_open_v2(db.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
  // Owned before the result is checked, because SQLite usually hands back a handle even when
  // opening fails, and that one must be closed too.
  const std::unique_ptr<sqlite3, TCloseDatabase> handle(opened);
  if (openRc != SQLITE_OK) throw std::runtime_error("cannot open the SQLite database " + db);
  const auto fail = [&](const std::string& sql) {
    return std::runtime_error(std::string(sqlite3_errmsg(handle.get())) + ": " + sql);
  };
  const auto run = [&](const char* sql) {
    if (sqlite3_exec(handle.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw fail(sql);
  };
  run("pragma journal_mode=WAL");
  run("pragma synchronous=NORMAL");
  run("pragma cache_size=-16384");  // as the backend sets it for a transaction

  // Declared before the transaction, so that the statements are finalized after its rollback.
  std::unordered_map<std::string, std::unique_ptr<sqlite3_stmt, TFinalize>> compiled;
  TReplayResult result;
  const auto started = std::chrono::steady_clock::now();
  // Takes the write lock at once, so a competing writer shows here and not halfway through.
  run("begin immediate");
  TOpenTransaction transaction{handle.get()};
  for (const std::string& sql : statements) {
    const TLiftedStatement lifted = LiftLiterals(sql);
    auto& statement = compiled[lifted.Skeleton];
    if (!statement) {
      sqlite3_stmt* prepared = nullptr;
      if (sqlite3_prepare_v3(handle.get(), lifted.Skeleton.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                             &prepared, nullptr) != SQLITE_OK)
        throw fail(sql);
      statement.reset(prepared);
    }
    // SQLite numbers parameters from 1. SQLITE_STATIC makes no copy, so `lifted` has to live until
    // the stepping is over.
    for (size_t i = 0; i < lifted.Literals.size(); ++i) {
      sqlite3_bind_text(statement.get(), static_cast<int>(i + 1), lifted.Literals[i].data(),
                        static_cast<int>(lifted.Literals[i].size()), SQLITE_STATIC);
    }
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw fail(sql);
    // Without the reset, the next statement with this skeleton could not bind its literals.
    sqlite3_reset(statement.get());
    switch (LedgerWriteOf(sql)) {
      case TLedgerWrite::Delete:
        result.Deleted += sqlite3_changes64(handle.get());
        break;
      case TLedgerWrite::Insert:
        result.Inserted += sqlite3_changes64(handle.get());
        break;
      case TLedgerWrite::None:
        break;
    }
  }
  run("commit");
  transaction.Committed = true;
  result.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.Statements = static_cast<int64_t>(statements.size());
  return result;
}
