// Single-value lookups shared by the three passes.
#include "engine/Lookup.h"

#include <memory>

#include "engine/LookupTemplates.h"
#include "host/TdmRadical.h"
#include "platform/TDataSet.h"

// Opens a statement through the module and takes one column from its first row. Statement texts
// are built in functions of their own, so a text read ahead is identical to the one the lookup
// opens later. The missing value stands in only for an absent row; an empty field in a found row
// comes back empty.
std::string LookupText(TdmRadical& module, const std::string& statement, std::string_view column,
                       std::string_view missing) {
  const std::unique_ptr<TDataSet> found = module.OpenQueryDataSet(statement, 0);
  if (found->IsEmpty()) return std::string(missing);
  return found->FieldByName(column).AsString();
}

std::string WarehouseAttributeStatement(std::string_view warehouse) {
  return StatementText(kWarehouseAttributeLookup, {warehouse});
}

std::string StockUnitStatement(std::string_view item) {
  return StatementText(kStockUnitLookup, {item});
}

std::string WarehouseAttribute(TdmRadical& module, std::string_view warehouse) {
  return LookupText(module, WarehouseAttributeStatement(warehouse), "DDA002");
}

std::string StockUnit(TdmRadical& module, std::string_view item) {
  return LookupText(module, StockUnitStatement(item), "DEA003");
}

std::optional<double> SourceUnitCost(TdmRadical& module, const TQueryTemplate& lookup,
                                     std::string_view type, std::string_view number,
                                     std::string_view line) {
  const std::unique_ptr<TDataSet> ledger =
      module.OpenQueryDataSet(StatementText(lookup, {type, number, line}), 0);
  // Nothing, not 0, so that a caller can tell an absent ledger row from a stored cost of zero.
  if (ledger->IsEmpty()) return std::nullopt;
  return ledger->FieldByName("KCA019").AsFloat();
}
