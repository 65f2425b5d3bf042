// Single-value lookups shared by the three passes.
#include "engine/Lookup.h"

#include <memory>

#include "host/QuotedStr.h"
#include "host/TdmRadical.h"
#include "platform/TDataSet.h"

namespace {

// Builds the select texts for single-value lookups and runs them through the data module's opener.
// The warehouse, unit and cost lookups take their text from the same statement functions a pass
// can call to read ahead, so the text sent early and the text opened later cannot drift apart.
constexpr std::string_view kWarehouseLookup = "select DDA002 from QZLDDA where DDA001=";
constexpr std::string_view kStockUnitLookup = "select DEA003 from QZLDEA where DEA001=";
// Starts by closing the parenthesis that the caller's head, or the fragment before, left open.
constexpr std::string_view kSourceLedgerNumber = ") and (KCA002=";
constexpr std::string_view kSourceLedgerLine = ") and (KCA003=";
constexpr std::string_view kClose = ")";

}  // namespace

std::string LookupText(TdmRadical& module, const std::string& statement, std::string_view column,
                       std::string_view missing) {
  const std::unique_ptr<TDataSet> found = module.OpenQueryDataSet(statement, 0);
  // `missing` stands in only for an absent row; a row whose column is empty still returns its own
  // text.
  if (found->IsEmpty()) return std::string(missing);
  return found->FieldByName(column).AsString();
}

std::string WithLiteral(std::string_view head, std::string_view value) {
  std::string statement;
  // The 4 spare characters cover the enclosing quotes; a longer literal only costs a reallocation.
  statement.reserve(head.size() + value.size() + 4);
  statement += head;
  statement += QuotedStr(value);
  return statement;
}

std::string WarehouseAttributeStatement(std::string_view warehouse) {
  return WithLiteral(kWarehouseLookup, warehouse);
}

std::string StockUnitStatement(std::string_view item) {
  return WithLiteral(kStockUnitLookup, item);
}

std::string SourceUnitCostStatement(std::string_view head, std::string_view type,
                                    std::string_view number, std::string_view line) {
  std::string statement = WithLiteral(head, type);
  statement += kSourceLedgerNumber;
  statement += QuotedStr(number);
  statement += kSourceLedgerLine;
  statement += QuotedStr(line);
  statement += kClose;
  return statement;
}

std::string WarehouseAttribute(TdmRadical& module, std::string_view warehouse) {
  return LookupText(module, WarehouseAttributeStatement(warehouse), "DDA002");
}

std::string StockUnit(TdmRadical& module, std::string_view item) {
  return LookupText(module, StockUnitStatement(item), "DEA003");
}

std::optional<double> SourceUnitCost(TdmRadical& module, std::string_view head,
                                     std::string_view type, std::string_view number,
                                     std::string_view line) {
  const std::unique_ptr<TDataSet> ledger =
      module.OpenQueryDataSet(SourceUnitCostStatement(head, type, number, line), 0);
  // No row must stay distinct from a row whose cost is 0.
  if (ledger->IsEmpty()) return std::nullopt;
  return ledger->FieldByName("KCA019").AsFloat();
}
