// The ledger writer: the buffer's 32 slots as one new row of JSKKCA.
#include <string>
#include <vector>

#include "engine/TdmVarnex.h"
#include "host/QuotedStr.h"
#include "host/TLedgerSlot.h"
#include "host/TkqDECoder.h"

// Builds one insert into JSKKCA from FLedgerRow and hands it to GetSQLData. The head is put
// together once and kept; each call adds the quoted values in slot order. Columns and values match
// by position alone, so both must keep that order.
const std::string& LedgerInsertHead() {
  // Column order is the buffer's slot order.
  static const std::string head = "insert into JSKKCA (" + LedgerColumnList() + ") values (";
  return head;
}

std::vector<std::string> LedgerInsertColumns() {
  std::vector<std::string> columns;
  for (int slot = 0; slot < LedgerSlotCount; ++slot)
    columns.emplace_back(LedgerColumn(static_cast<TLedgerSlot>(slot)));
  return columns;
}

void TdmVarnex::InsertLedgerRow() {
  const std::string& head = LedgerInsertHead();
  std::size_t length = head.size() + 1;
  // Three more for each value: two quotes and a comma.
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
