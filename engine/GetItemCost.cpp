// Valuation of a stock movement by the item's costing method: unit cost and cost amount.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Lookup.h"
#include "engine/LookupTemplates.h"
#include "engine/TdmVarnex.h"
#include "host/Libqzl.h"
#include "platform/BlankText.h"
#include "platform/TDataSet.h"
#include "platform/TextToNumber.h"

namespace {

constexpr std::string_view kUncostedWarehouse = "0";
constexpr std::string_view kFinalZeroMarker = "T";

std::string_view Period(std::string_view date) {
  return date.substr(0, 6);
}

std::string MonthMethodStatement(std::string_view item, std::string_view period) {
  return StatementText(kMonthMethodLookup, {item, period});
}

std::string PeriodCostStatement(std::string_view item, std::string_view period,
                                std::string_view lot) {
  if (lot.empty()) return StatementText(kPeriodCostLookup, {item, period});
  return StatementText(kLotPeriodCostLookup, {item, period, lot});
}

// The latest usable monthly cost up to `period` (of `lot` only, when given), else the item's
// DEA022.
double GetPeriodCost(const TQueryOpener& open, const std::string& item, std::string_view period,
                     std::string_view lot) {
  {
    const std::unique_ptr<TDataSet> costs = open(PeriodCostStatement(item, period, lot), 0);
    const TField cost = costs->FieldByName("LPA005");
    const TField marker = costs->FieldByName("LPA007");
    for (; !costs->Eof(); costs->Next()) {
      const double value = cost.AsFloat();
      // A zero is only a cost when the month was marked so; otherwise it means "not costed yet".
      if (CompareFloat(value, 0) != 0 || marker.AsString() == kFinalZeroMarker) return value;
    }
  }
  const std::unique_ptr<TDataSet> itemRow = open(StatementText(kItemCostLookup, {item}), 0);
  return itemRow->IsEmpty() ? 0 : itemRow->FieldByName("DEA022").AsFloat();
}

std::string DatedCostStatement(std::string_view item, std::string_view date) {
  return StatementText(kDatedCostLookup, {item, date});
}

}  // namespace

void ItemCostLookups(std::string_view date, std::string_view item, std::string_view warehouse,
                     std::string_view lot, std::vector<std::string>& statements) {
  if (!IsBlank(warehouse))
    statements.push_back(StatementText(kWarehouseCostingLookup, {warehouse}));
  statements.push_back(StatementText(kItemMethodLookup, {item}));
  // Opened only for an item costed by date, or as the last resort: read ahead all the same, as
  // the item's method is not known yet; a lookup read in vain costs one select in a batch.
  statements.push_back(DatedCostStatement(item, date));
  statements.push_back(StatementText(kItemCostLookup, {item}));
  // The month's own method and the monthly costs, for a document of a month up to the first
  // open one (the closing month is not known here; most lines are of such a month): by lot
  // for the method that costs lots.
  const std::string_view period = Period(date);
  statements.push_back(MonthMethodStatement(item, period));
  statements.push_back(PeriodCostStatement(item, period, {}));
  if (!lot.empty()) statements.push_back(PeriodCostStatement(item, period, lot));
}

std::pair<double, double> TdmVarnex::GetItemCost(const std::string& date, const std::string& item,
                                                 const TQueryOpener& open, double quantity,
                                                 const std::string& warehouse,
                                                 const std::string& lot) {
  int64_t costDecimals = 0;
  int64_t amountDecimals = 0;
  {
    // An empty company table reads as 0 decimals.
    const std::unique_ptr<TDataSet> company = open(StatementText(kDecimalsLookup, {}), 0);
    costDecimals = company->FieldByName("CAA011").AsInteger();
    amountDecimals = company->FieldByName("CAA013").AsInteger();
  }

  if (!IsBlank(warehouse)) {
    const std::unique_ptr<TDataSet> store =
        open(StatementText(kWarehouseCostingLookup, {warehouse}), 0);
    if (store->FieldByName("DDA002").AsString() == kUncostedWarehouse) return {0, 0};
  }

  std::string firstOpenPeriod;
  {
    const std::unique_ptr<TDataSet> closing = open(StatementText(kClosingPeriodLookup, {}), 0);
    firstOpenPeriod = Period(GetAfterNDays(closing->FieldByName("CBA003").AsString(), 1, 2));
  }

  std::string methodText;
  {
    const std::unique_ptr<TDataSet> itemRow = open(StatementText(kItemMethodLookup, {item}), 0);
    if (!itemRow->IsEmpty()) methodText = itemRow->FieldByName("DEA056").AsString();
  }

  const std::string_view documentPeriod = Period(date);
  int64_t method = 0;
  if (documentPeriod > firstOpenPeriod) {
    method = StrToIntDef(methodText, 1);
  } else {
    // A month up to the first open one may have had its own method; it overrides the master's.
    const std::unique_ptr<TDataSet> month = open(MonthMethodStatement(item, documentPeriod), 0);
    method =
        month->IsEmpty() ? StrToIntDef(methodText, 1) : month->FieldByName("LPA006").AsInteger();
  }

  const std::string costPeriod =
      date <= firstOpenPeriod + "31" ? std::string(documentPeriod) : firstOpenPeriod;

  double unitCost = 0;
  switch (method) {
    case 1:
    case 2:
      unitCost = GetPeriodCost(open, item, costPeriod, {});
      break;
    case 3: {
      bool dated = false;
      {
        const std::unique_ptr<TDataSet> costs = open(DatedCostStatement(item, date), 0);
        if (!costs->IsEmpty()) {
          dated = true;
          unitCost = costs->FieldByName("LQA003").AsFloat();
        }
      }
      if (!dated) unitCost = GetPeriodCost(open, item, costPeriod, {});
      break;
    }
    case 4:
      unitCost = GetPeriodCost(open, item, costPeriod, lot);
      break;
    default:
      break;
  }

  // The amount uses the unrounded unit cost: 10 x 1.234 is 12.34, not 12.30.
  return {FourOutFiveIn(unitCost, static_cast<int>(costDecimals)),
          FourOutFiveIn(quantity * unitCost, static_cast<int>(amountDecimals))};
}
