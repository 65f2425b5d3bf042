// The job's data module: the ledger row buffer, the range condition, the writer and the passes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/TLedgerSlot.h"
#include "host/TdmRadical.h"

class TDataSet;
class TGauge;
class TLabel;
class TkqDateEdit;

// Runs one select and returns a data set that the caller frees (the data module's own opener).
using TQueryOpener =
    std::function<std::unique_ptr<TDataSet>(const std::string& statement, int mode)>;

// Every ledger insert is this text, then one quoted literal per column of LedgerInsertColumns
// separated by ',', then ')'.
const std::string& LedgerInsertHead();
std::vector<std::string> LedgerInsertColumns();

class TdmVarnex : public TdmRadical {
 public:
  explicit TdmVarnex(TkqDECoder& session);
  std::string ClassName() const override { return "TdmVarnex"; }

  TLedgerRow FLedgerRow;
  std::string FRangeCondition;

  void InsertLedgerRow();
  void RepostLoanOut();
  void RepostLoanReturn();
  void RepostSalesFromLoan();

  double GetUnitRate(const std::string& item, const std::string& unit, const TQueryOpener& open);
  // Element 0 the unit cost, element 1 the cost amount.
  std::pair<double, double> GetItemCost(const std::string& date, const std::string& item,
                                        const TQueryOpener& open, double quantity,
                                        const std::string& warehouse, const std::string& lot);
  // The data module's own OpenQueryDataSet, bound to it.
  TQueryOpener QueryOpener();
};
