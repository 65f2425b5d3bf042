// The ledger copy of a check: the session's private copy of the ledger, gone when the check ends.
#include "app/check/TShadowLedger.h"

#include <iostream>

#include "host/db/TDatabase.h"
#include "host/db/TPrivateCopy.h"
#include "platform/EDatabaseError.h"

namespace {

constexpr const char* kLedger = "JSKKCA";
// The passes find ledger rows by key and delete by date; a copy without indexes would make
// each of those a scan.
constexpr const char* kKeyIndex =
    "create index ix_check_KCA001_KCA002_KCA003 on JSKKCA "
    "(KCA001, KCA002, KCA003)";
constexpr const char* kDateIndex = "create index ix_check_KCA005_KCA001 on JSKKCA (KCA005, KCA001)";

}  // namespace

TShadowLedger::TShadowLedger(TDatabase& database)
    : FCopy(database.PrivateCopy(kLedger)), FByteOrder(database.ByteOrder()) {
  database.Execute(kKeyIndex);
  database.Execute(kDateIndex);
}

TShadowLedger::~TShadowLedger() {
  try {
    FCopy->Drop();
  } catch (const EDatabaseError& error) {
    // The copy is private to this session and goes with it; the ledger is untouched either way.
    std::cerr << "erphost: the ledger copy could not be dropped: " << error.what() << '\n';
  }
}

const std::string& TShadowLedger::Ledger() const {
  return FCopy->Original();
}

const std::string& TShadowLedger::Copy() const {
  return FCopy->Copy();
}

const TPrivateCopy::TWriteOrder& TShadowLedger::WriteOrder() const {
  return FCopy->WriteOrder();
}

const TPrivateCopy::TRowsAlike& TShadowLedger::RowsAlike() const {
  return FCopy->RowsAlike();
}
