// The rows of a select copied into memory as their texts, to be read again without the database.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct TKeptRows {
  std::vector<std::string> Names;
  // Row after row, FieldCount cells each; a NULL is an empty text with its flag set.
  std::vector<std::string> Cells;
  std::vector<bool> Nulls;
  // The memory the copy holds, roughly: texts and their bookkeeping.
  size_t Bytes = 0;
  // Bookkeeping of a kept text, beyond its characters.
  static constexpr size_t kCellOverhead = sizeof(std::string) + 1;

  size_t RowCount() const { return Names.empty() ? 0 : Cells.size() / Names.size(); }
};
