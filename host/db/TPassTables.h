// What one pass of the job tells the database it reads and writes.
#pragma once

#include <string>
#include <vector>

// What every row a pass writes or deletes has: `Column` (lower case) of `Table` equal to
// `Value` (no Table where nothing is told).
struct TPassRows {
  std::string Table;
  std::string Column;
  std::string Value;
};

// The tables one pass reads and writes, and its rows.
struct TPassTables {
  std::vector<std::string> Read;
  std::vector<std::string> Written;
  TPassRows Rows;
};
