// A loan-out line of the demo company, with what the ledger holds for it and what came back.
#pragma once

#include <string>

#include "app/demo/TDemoHeader.h"
#include "app/demo/TDemoItem.h"

struct TDemoLoanLine {
  const TDemoHeader* Header;
  std::string Line;
  const TDemoItem* Item;
  std::string Unit;
  double Factor;
  std::string Warehouse, WarehouseAttribute;
  double Quantity, Price;
  std::string Lot;
  bool Posted;
  double LedgerCost;  // the unit cost the ledger holds for it
  double Returned = 0;
};
