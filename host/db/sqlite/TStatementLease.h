// A compiled statement checked out for one use; returned to its pool slot (or finalized, when
// it has none) on release. Its literals are bound where they stand in the statement's text,
// so the text must outlive the lease.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <utility>

#include "host/db/sqlite/TStatementPoolSlot.h"

class TSqliteConnection;

class TStatementLease {
 public:
  TStatementLease() = default;
  TStatementLease(std::shared_ptr<TSqliteConnection> connection, sqlite3_stmt* statement,
                  TStatementPoolSlot* slot);
  TStatementLease(TStatementLease&& other) noexcept { *this = std::move(other); }
  TStatementLease& operator=(TStatementLease&& other) noexcept;
  ~TStatementLease() { Release(); }

  sqlite3_stmt* Get() const { return FStatement; }
  sqlite3* Handle() const { return sqlite3_db_handle(FStatement); }
  void Release();
  // True when the text held more statements than the one compiled.
  bool MoreStatements = false;

 private:
  std::shared_ptr<TSqliteConnection> FConnection;
  sqlite3_stmt* FStatement = nullptr;
  TStatementPoolSlot* FSlot = nullptr;
};
