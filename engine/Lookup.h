// Single-value lookups the passes make per source row, each through the data module's opener.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TdmRadical;
struct TQueryTemplate;

// `column` of the first row that `statement` returns, as text; `missing` when it returns none.
std::string LookupText(TdmRadical& module, const std::string& statement, std::string_view column,
                       std::string_view missing = {});
// The statements of the lookups below, for reading them ahead.
std::string WarehouseAttributeStatement(std::string_view warehouse);
std::string StockUnitStatement(std::string_view item);
// The lookups GetUnitRate and GetItemCost may open for these values, whatever they read.
void UnitRateLookups(std::string_view item, std::string_view unit,
                     std::vector<std::string>& statements);
void ItemCostLookups(std::string_view date, std::string_view item, std::string_view warehouse,
                     std::string_view lot, std::vector<std::string>& statements);
// DDA002 of the warehouse, empty when it is unknown.
std::string WarehouseAttribute(TdmRadical& module, std::string_view warehouse);
// DEA003 of the item, empty when it is unknown.
std::string StockUnit(TdmRadical& module, std::string_view item);
// KCA019 of the ledger row of the source line (type, number, line), nothing when it has none.
// `lookup` is the pass's own (kReturnSourceCostLookup, kSalesSourceCostLookup): the passes
// differ in the columns they select.
std::optional<double> SourceUnitCost(TdmRadical& module, const TQueryTemplate& lookup,
                                     std::string_view type, std::string_view number,
                                     std::string_view line);
