// What a replay of traced statements did, and how long the database took for it.
#pragma once

#include <cstdint>

struct TReplayResult {
  // From the transaction's begin to the end of its commit.
  double Seconds = 0;
  int64_t Statements = 0;
  // The ledger rows (JSKKCA) the replay's deletes and inserts changed.
  int64_t Deleted = 0;
  int64_t Inserted = 0;
};
