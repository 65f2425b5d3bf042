// A currency of the demo company's documents, with its rate.
#pragma once

struct TDemoCurrency {
  const char* Code;
  double Rate;
};
