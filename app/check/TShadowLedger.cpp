// The ledger copy of a check: a temporary table named as the ledger, gone when the check ends.
#include "app/check/TShadowLedger.h"

#include <iostream>

#include "host/db/TDatabase.h"
#include "platform/EDatabaseError.h"
#include "platform/TDataSet.h"

namespace {

// Made while the unqualified name still means the ledger itself.
constexpr const char* kCopyLedger = "create temp table JSKKCA as select * from JSKKCA";
// The passes find ledger rows by key and delete by date; a copy without indexes would make
// each of those a scan.
constexpr const char* kKeyIndex =
    "create index ix_check_KCA001_KCA002_KCA003 on JSKKCA "
    "(KCA001, KCA002, KCA003)";
constexpr const char* kDateIndex = "create index ix_check_KCA005_KCA001 on JSKKCA (KCA005, KCA001)";

constexpr const char* kLedgerSchema =
    "select n.nspname as LEDGERSCHEMA from pg_class c join pg_namespace n on n.oid = "
    "c.relnamespace where c.oid = 'jskkca'::regclass";

std::string QuotedName(const std::string& name) {
  std::string quoted = "\"";
  for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
}

}  // namespace

TShadowLedger::TShadowLedger(TDatabase& database) : FDatabase(&database) {
  FServer = database.Kind() == "postgresql";
  if (!FServer) {
    FLedger = "main.JSKKCA";
    FCopy = "temp.JSKKCA";
    database.Execute(kCopyLedger);
    database.Execute(kKeyIndex);
    database.Execute(kDateIndex);
    return;
  }
  // In a transaction every statement and select runs on its one connection, where the
  // temporary table is (selects read through cursors there); the rollback at the end undoes
  // whatever the run did.
  FLedger =
      QuotedName(database.Open(kLedgerSchema)->FieldByName("LEDGERSCHEMA").AsString()) + ".JSKKCA";
  FCopy = "pg_temp.JSKKCA";
  FByteOrder = " collate \"C\"";
  database.Begin();
  try {
    database.Execute(kCopyLedger);
    database.Execute(kKeyIndex);
    database.Execute(kDateIndex);
  } catch (...) {
    database.Rollback();
    throw;
  }
}

TShadowLedger::~TShadowLedger() {
  try {
    if (FServer) {
      FDatabase->Rollback();
    } else {
      FDatabase->Execute("drop table temp.JSKKCA");
    }
  } catch (const EDatabaseError& error) {
    // The copy is private to this session and goes with it; the ledger is untouched either way.
    std::cerr << "erphost: the ledger copy could not be dropped: " << error.what() << '\n';
  }
}
