// The ledger's columns in words: what each holds, as check names it beside the column's code.
#pragma once

#include <array>
#include <string_view>

#include "host/TLedgerSlot.h"

// By slot. A header column is named by the loan-out header's column it comes from; the other
// kinds fill it from their own header or from their loan-out's.
inline constexpr std::array<std::string_view, LedgerSlotCount> kLedgerColumnLabels{
    "document type",      // KCA001: "43" loan-out, "44" return, "33" sale from loan-out
    "document number",    // KCA002
    "line number",        // KCA003
    "header column 004",  // KCA004
    "document date",      // KCA005: the column a run's range restricts
    "item",               // KCA006
    "warehouse",          // KCA007
    "warehouse attribute",
    "header column 002",  // KCA009
    "header column 008",  // KCA010
    "exchange rate",      // KCA011: from amount to local amount
    "unit",               // KCA012: the line's own unit
    "quantity",           // KCA013: in the line's unit
    "unit price",         // KCA014
    "amount",             // KCA015
    "local amount",       // KCA016
    "stock unit",         // KCA017: of the item
    "stock quantity",     // KCA018: in the stock unit
    "unit cost",          // KCA019
    "cost amount",        // KCA020
    "direction",          // KCA021: "1" into loaned-out stock, "-1" out of it
    "header column 005",  // KCA022
    "header column 006",  // KCA023
    "header column 007",  // KCA024
    "header column 010",  // KCA025
    "source type",        // KCA026: the source document's type, number and line
    "source number",      // KCA027
    "source line",        // KCA028
    "loan-out date",      // KCA029: the date of the loan-out slip
    "flag",               // KCA030: always "F"
    "posted by",          // KCA901: the user who re-posted
    "lot",                // KCA043
};

constexpr bool EveryColumnLabelled() {
  for (const std::string_view label : kLedgerColumnLabels) {
    if (label.empty()) return false;
  }
  return true;
}
static_assert(EveryColumnLabelled(), "kLedgerColumnLabels must name every slot");

// The label of a ledger column named by its code, "KCA019" -> "unit cost"; empty for a code
// that is not the ledger's.
constexpr std::string_view LedgerColumnLabel(std::string_view column) {
  for (const auto& [slot, name] : kLedgerColumns) {
    if (name == column) return kLedgerColumnLabels[slot];
  }
  return {};
}
