// The factor that turns a quantity in one of an item's units into its stock unit.
#include <memory>
#include <string_view>

#include "engine/Lookup.h"
#include "engine/TdmVarnex.h"
#include "host/Libqzl.h"
#include "host/QuotedStr.h"
#include "platform/TDataSet.h"

namespace {

constexpr std::string_view kItemUnitSelect = "select DEA001,DEA003 from QZLDEA where DEA001=";
constexpr std::string_view kConversionSelectItem =
    "select DEC001, DEC002, DEC003, DEC004 from QZLDEC where (DEC001=";
constexpr std::string_view kConversionSelectUnit = ") and (DEC002=";
constexpr std::string_view kConversionSelectEnd = ")";

}  // namespace

double TdmVarnex::GetUnitRate(const std::string& item, const std::string& unit,
                              const TQueryOpener& open) {
  std::string stockUnit;
  {
    const std::unique_ptr<TDataSet> itemRow = open(WithLiteral(kItemUnitSelect, item), 0);
    if (!itemRow->IsEmpty()) stockUnit = itemRow->FieldByName("DEA003").AsString();
  }
  // Exact comparison: "PCS " or "pcs" is another unit and needs its own conversion row.
  if (unit.empty() || unit == stockUnit) return 1;

  std::string statement = WithLiteral(kConversionSelectItem, item);
  statement += kConversionSelectUnit;
  statement += QuotedStr(unit);
  statement += kConversionSelectEnd;
  const std::unique_ptr<TDataSet> conversion = open(statement, 0);
  if (conversion->IsEmpty()) return 0;
  const double stockQuantity = conversion->FieldByName("DEC003").AsFloat();
  const double unitQuantity = conversion->FieldByName("DEC004").AsFloat();
  // 0 marks "no usable conversion": the ledger then shows a stock quantity of 0.
  if (unitQuantity == 0) return 0;
  return DoDiv(stockQuantity, unitQuantity);
}
