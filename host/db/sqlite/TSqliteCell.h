// One column value of a row, as SQLite typed it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

struct TSqliteCell {
  int Type = SQLITE_NULL;
  int64_t Integer = 0;
  double Real = 0;
  std::string_view Bytes;  // text or blob
};
