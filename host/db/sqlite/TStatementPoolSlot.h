// The compiled statements of one skeleton that wait for their next use.
#pragma once

#include <sqlite3.h>

#include <vector>

struct TStatementPoolSlot {
  std::vector<sqlite3_stmt*> Idle;
};
