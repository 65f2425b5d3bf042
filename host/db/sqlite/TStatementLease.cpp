// Handing a compiled statement back to the connection's pool.
#include "host/db/sqlite/TStatementLease.h"

#include <utility>

#include "host/db/sqlite/TSqliteConnection.h"

// A lease with a slot reads its access from there, while one without owns a heap copy; Step and
// Release make the same null test to choose between them.
TStatementLease::TStatementLease(std::shared_ptr<TSqliteConnection> connection,
                                 sqlite3_stmt* statement, TStatementPoolSlot* slot,
                                 TSqliteAccess access)
    : FConnection(std::move(connection)), FStatement(statement), FSlot(slot) {
  if (FSlot == nullptr) FAccess = std::make_unique<TSqliteAccess>(std::move(access));
}

int TStatementLease::Step() {
  return FConnection->Step(FStatement, FSlot != nullptr ? FSlot->Access : *FAccess);
}

TStatementLease& TStatementLease::operator=(TStatementLease&& other) noexcept {
  if (this != &other) {
    // The statement held so far goes back first, or overwriting the pointer would leak it.
    Release();
    FConnection = std::move(other.FConnection);
    // Nulling the source makes its own later Release return at once, so the statement is handed
    // back once.
    FStatement = std::exchange(other.FStatement, nullptr);
    FSlot = other.FSlot;
    FAccess = std::move(other.FAccess);
    MoreStatements = other.MoreStatements;
  }
  return *this;
}

void TStatementLease::Release() {
  if (FStatement == nullptr) return;
  sqlite3_stmt* statement = std::exchange(FStatement, nullptr);
  if (FSlot != nullptr) {
    FConnection->Return(*FSlot, statement);
  } else {
    sqlite3_finalize(statement);
  }
  // Dropped last, as this may be the final reference to the statement's connection.
  FConnection.reset();
}
