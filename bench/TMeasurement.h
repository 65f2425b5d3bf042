// One measured piece of work: whether it succeeded, what it did, how long and how much memory.
#pragma once

#include <cstdint>

struct TMeasurement {
  bool Ok = false;
  int64_t Rows = 0;
  double Seconds = 0;
  long PeakKb = 0;
  // The statements the job issued, and how many of them the session's memory answered.
  int64_t Statements = 0;
  int64_t FromMemory = 0;
};
