// The factor that turns a quantity in one of an item's units into its stock unit.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Lookup.h"
#include "engine/LookupTemplates.h"
#include "engine/TdmVarnex.h"
#include "host/Libqzl.h"
#include "platform/TDataSet.h"

namespace {

std::string ConversionStatement(std::string_view item, std::string_view unit) {
  return StatementText(kUnitConversionLookup, {item, unit});
}

}  // namespace

void UnitRateLookups(std::string_view item, std::string_view unit,
                     std::vector<std::string>& statements) {
  statements.push_back(StatementText(kItemUnitLookup, {item}));
  // Opened only when the unit is not the stock unit, which is not known yet.
  if (!unit.empty()) statements.push_back(ConversionStatement(item, unit));
}

double TdmVarnex::GetUnitRate(const std::string& item, const std::string& unit,
                              const TQueryOpener& open) {
  std::string stockUnit;
  {
    const std::unique_ptr<TDataSet> itemRow = open(StatementText(kItemUnitLookup, {item}), 0);
    if (!itemRow->IsEmpty()) stockUnit = itemRow->FieldByName("DEA003").AsString();
  }
  // Exact comparison: "PCS " or "pcs" is another unit and needs its own conversion row.
  if (unit.empty() || unit == stockUnit) return 1;

  const std::unique_ptr<TDataSet> conversion = open(ConversionStatement(item, unit), 0);
  if (conversion->IsEmpty()) return 0;
  const double stockQuantity = conversion->FieldByName("DEC003").AsFloat();
  const double unitQuantity = conversion->FieldByName("DEC004").AsFloat();
  // 0 marks "no usable conversion": the ledger then shows a stock quantity of 0.
  if (unitQuantity == 0) return 0;
  return DoDiv(stockQuantity, unitQuantity);
}
