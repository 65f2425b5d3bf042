// The ledger copy of a check: the session's private copy of the ledger, gone when the check ends.
#include "app/check/TShadowLedger.h"

#include <algorithm>
#include <iostream>

#include "app/run/TDocumentKind.h"
#include "host/Libqzl.h"
#include "host/QuotedStr.h"
#include "host/TLedgerSlot.h"
#include "host/db/TDatabase.h"
#include "host/db/TPrivateCopy.h"
#include "platform/EDatabaseError.h"

namespace {

constexpr const char* kLedger = "JSKKCA";
// The passes find ledger rows by key, which without an index would be a scan of the copy for
// each. Their deletes (of a kind, by date) find their rows by the same index: one visit of a
// kind's rows per pass costs less than the copy does, and less than keeping a second index of
// the dates through every row the passes delete and write.
constexpr const char* kKeyIndex =
    "create index ix_check_KCA001_KCA002_KCA003 on JSKKCA "
    "(KCA001, KCA002, KCA003)";

}  // namespace

std::string RowsFirstDeleted(const std::vector<std::string>& kinds, const std::string& from,
                             const std::string& to) {
  // The passes run in the window's order, whatever order the kinds were given in.
  for (const TDocumentKind& kind : kDocumentKinds) {
    if (std::find(kinds.begin(), kinds.end(), kind.Code) == kinds.end()) continue;
    return std::string(LedgerColumn(FKCA001)) + " = " + QuotedStr(kind.Code) + " and " +
           GenStartEndSQL("", LedgerColumn(FKCA005), from, to);
  }
  return {};
}

TShadowLedger::TShadowLedger(TDatabase& database, const std::string& leftOut)
    : FCopy(database.PrivateCopy(kLedger, leftOut)), FByteOrder(database.ByteOrder()) {
  database.Execute(kKeyIndex);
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
