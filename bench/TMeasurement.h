// One measured piece of work: whether it succeeded, what it did, how long and how much memory.
#pragma once

#include <cstdint>

struct TMeasurement {
  bool Ok = false;
  int64_t Rows = 0;
  double Seconds = 0;
  long PeakKb = 0;
};
