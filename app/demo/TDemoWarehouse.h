// A warehouse of the demo company, with its share of the movements.
#pragma once

struct TDemoWarehouse {
  const char* Code;
  const char* Attribute;
  int Weight;
};
