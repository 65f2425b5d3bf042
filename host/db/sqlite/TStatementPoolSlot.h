// The compiled statements of one skeleton that wait for their next use.
#pragma once

#include <sqlite3.h>

#include <vector>

#include "host/db/sqlite/TSqliteAccess.h"

struct TStatementPoolSlot {
  std::vector<sqlite3_stmt*> Idle;
  // What each of them reads and writes: one text, so one answer for them all.
  TSqliteAccess Access;
};
