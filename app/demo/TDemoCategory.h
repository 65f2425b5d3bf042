// A category of the demo company's items: code prefix, stock unit, other units, quantities.
#pragma once

#include <array>

#include "app/demo/TDemoUnit.h"

struct TDemoCategory {
  const char* Prefix;
  const char* StockUnit;
  std::array<TDemoUnit, 2> Units;
  int MostQuantity;
  bool Fractional;
};
