// A unit an item is counted in beside its stock unit, with its conversion row's factors.
#pragma once

#include <string>

struct TDemoUnit {
  std::string Name;
  double StockPerUnit;  // DEC003 / DEC004
  double Dec003, Dec004;
};
