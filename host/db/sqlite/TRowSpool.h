// Rows written once and then read back in order: in memory while small, beyond that in a
// temporary file (or in memory after all, when no file can be written).
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/sqlite/TSqliteCell.h"
#include "host/db/sqlite/TTemporaryFile.h"

class TRowSpool {
 public:
  int64_t Rows() const { return FRows; }
  // The statement's current row, all `columns` of it.
  void Append(sqlite3_stmt* statement, int columns);
  // The next row's cells (valid until the following call); false after the last row.
  bool Read(std::vector<TSqliteCell>& cells);

 private:
  void Put(const void* bytes, size_t size) {
    FMemory.append(static_cast<const char*>(bytes), size);
  }
  void Spill();
  // The next `size` bytes in written order (the file's first, then those in memory), valid
  // until the next call.
  std::string_view Take(size_t size);

  std::string FMemory;
  size_t FMemoryAt = 0;
  TTemporaryFile FFile;
  size_t FFileLeft = 0;  // written to the file and not yet read back
  bool FNoFile = false;
  std::string FChunk;  // read from the file, from FChunkAt on not yet taken
  size_t FChunkAt = 0;
  int64_t FRows = 0;
  int64_t FRead = 0;
};
