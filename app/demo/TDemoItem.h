// An item of the demo company as the generator made it: code, cost method, cost, price, lots.
#pragma once

#include <string>
#include <vector>

#include "app/demo/TDemoCategory.h"

struct TDemoItem {
  std::string Code;
  const TDemoCategory* Category;
  int Method;
  double Cost;   // DEA022
  double Price;  // per stock unit
  std::vector<std::string> Lots;
};
