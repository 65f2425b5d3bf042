// The ledger writer: the buffer's 32 slots as one new row of JSKKCA.
#include <string_view>

#include "engine/TdmVarnex.h"
#include "host/QuotedStr.h"
#include "host/TkqDECoder.h"

namespace {

// Column order is the buffer's slot order.
constexpr std::string_view kLedgerInsertHead =
    "insert into JSKKCA (KCA001,KCA002,KCA003,KCA004,KCA005,KCA006,KCA007,KCA008,KCA009,KCA010,"
    "KCA011,KCA012,KCA013,KCA014,KCA015,KCA016,KCA017,KCA018,KCA019,KCA020,KCA021,KCA022,KCA023,"
    "KCA024,KCA025,KCA026,KCA027,KCA028,KCA029,KCA030,KCA901,KCA043) values (";

}  // namespace

void TdmVarnex::InsertLedgerRow() {
  std::size_t length = kLedgerInsertHead.size() + 1;
  for (const std::string& value : FLedgerRow) length += value.size() + 3;
  std::string statement;
  statement.reserve(length + 16);
  statement += kLedgerInsertHead;
  for (std::size_t slot = 0; slot < FLedgerRow.size(); ++slot) {
    if (slot != 0) statement += ',';
    statement += QuotedStr(FLedgerRow[slot]);
  }
  statement += ')';
  DECoder().GetSQLData(statement, 0);
}
