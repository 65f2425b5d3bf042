// What every backend shares: transactions are refused until a backend takes them on.
#include "host/db/TDatabase.h"

#include "host/db/TLedgerLock.h"
#include "platform/EDatabaseError.h"

void TDatabase::Begin() {
  throw EDatabaseError("this database backend (" + Kind() + ") runs no transactions", "begin");
}

void TDatabase::Commit() {
  throw EDatabaseError("this database backend (" + Kind() + ") runs no transactions", "commit");
}

void TDatabase::Rollback() {
  throw EDatabaseError("this database backend (" + Kind() + ") runs no transactions", "rollback");
}

std::unique_ptr<TLedgerLock> TDatabase::WritersLock() {
  return nullptr;
}
