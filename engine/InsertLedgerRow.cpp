// The ledger writer: the buffer's 32 slots as one new row of JSKKCA.
#include <string>

#include "engine/TdmVarnex.h"
#include "host/QuotedStr.h"
#include "host/TLedgerSlot.h"
#include "host/TkqDECoder.h"

namespace {

// Column order is the buffer's slot order.
const std::string& LedgerInsertHead() {
  static const std::string head = "insert into JSKKCA (" + LedgerColumnList() + ") values (";
  return head;
}

}  // namespace

void TdmVarnex::InsertLedgerRow() {
  const std::string& head = LedgerInsertHead();
  std::size_t length = head.size() + 1;
  for (const std::string& value : FLedgerRow) length += value.size() + 3;
  std::string statement;
  statement.reserve(length + 16);
  statement += head;
  for (std::size_t slot = 0; slot < FLedgerRow.size(); ++slot) {
    if (slot != 0) statement += ',';
    statement += QuotedStr(FLedgerRow[slot]);
  }
  statement += ')';
  DECoder().GetSQLData(statement, 0);
}
