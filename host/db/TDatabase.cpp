// What every backend shares: transactions are refused until a backend takes them on.
#include "host/db/TDatabase.h"

#include "platform/EDatabaseError.h"

void TDatabase::Begin() {
  throw EDatabaseError(
      "this database backend (" + std::string(KindName(Kind())) + ") runs no transactions",
      "begin");
}

void TDatabase::Commit() {
  throw EDatabaseError(
      "this database backend (" + std::string(KindName(Kind())) + ") runs no transactions",
      "commit");
}

void TDatabase::Rollback() {
  throw EDatabaseError(
      "this database backend (" + std::string(KindName(Kind())) + ") runs no transactions",
      "rollback");
}
