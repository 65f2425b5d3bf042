// A compiled statement checked out for one use; returned to its pool slot (or finalized, when
// it has none) on release. Its literals are bound where they stand in the statement's text,
// so the text must outlive the lease.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <utility>

#include "host/db/sqlite/TSqliteAccess.h"
#include "host/db/sqlite/TStatementPoolSlot.h"

class TSqliteConnection;

class TStatementLease {
 public:
  TStatementLease() = default;
  // What the statement reads and writes is its slot's, or `access` for one without a slot.
  TStatementLease(std::shared_ptr<TSqliteConnection> connection, sqlite3_stmt* statement,
                  TStatementPoolSlot* slot, TSqliteAccess access = {});
  TStatementLease(TStatementLease&& other) noexcept { *this = std::move(other); }
  TStatementLease& operator=(TStatementLease&& other) noexcept;
  ~TStatementLease() { Release(); }

  sqlite3_stmt* Get() const { return FStatement; }
  sqlite3* Handle() const { return sqlite3_db_handle(FStatement); }
  const TSqliteAccess& Access() const { return FSlot != nullptr ? FSlot->Access : *FAccess; }
  // sqlite3_step, with a compile SQLite makes of the statement meanwhile told to its access.
  int Step();
  void Release();
  // True when the text held more statements than the one compiled.
  bool MoreStatements = false;

 private:
  std::shared_ptr<TSqliteConnection> FConnection;
  sqlite3_stmt* FStatement = nullptr;
  TStatementPoolSlot* FSlot = nullptr;
  // Moves with the lease, so what Access() returned stays valid.
  std::unique_ptr<TSqliteAccess> FAccess;
};
