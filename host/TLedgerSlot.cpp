// The ledger's column list, as the insert and the checks of the ledger name it.
#include "host/TLedgerSlot.h"

std::string LedgerColumnList() {
  std::string list;
  for (const auto& [slot, column] : kLedgerColumns) {
    if (!list.empty()) list += ',';
    list += column;
  }
  return list;
}
