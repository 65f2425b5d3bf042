// The row spool: each row as its length, then per column a type byte and the value's bytes.
#include "host/db/sqlite/TRowSpool.h"

#include <algorithm>
#include <cstring>

#include "platform/EDatabaseError.h"

namespace {

// Rows an open select holds back for its reader stay in memory up to this size, then go to a
// temporary file, so memory stays flat however many rows a select returns.
constexpr size_t kSpoolMemoryBytes = 1 << 20;
// Read back from the file this much at a time.
constexpr size_t kChunkBytes = 256 << 10;

}  // namespace

void TRowSpool::Append(sqlite3_stmt* statement, int columns) {
  const size_t start = FMemory.size();
  uint32_t length = 0;
  Put(&length, sizeof length);
  for (int i = 0; i < columns; ++i) {
    const int type = sqlite3_column_type(statement, i);
    FMemory += static_cast<char>(type);
    if (type == SQLITE_INTEGER) {
      const int64_t value = sqlite3_column_int64(statement, i);
      Put(&value, sizeof value);
    } else if (type == SQLITE_FLOAT) {
      const double value = sqlite3_column_double(statement, i);
      Put(&value, sizeof value);
    } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
      const void* bytes = type == SQLITE_TEXT
                              ? static_cast<const void*>(sqlite3_column_text(statement, i))
                              : sqlite3_column_blob(statement, i);
      const auto size = static_cast<uint32_t>(sqlite3_column_bytes(statement, i));
      Put(&size, sizeof size);
      if (size > 0) Put(bytes, size);
    }
  }
  length = static_cast<uint32_t>(FMemory.size() - start - sizeof length);
  std::memcpy(FMemory.data() + start, &length, sizeof length);
  ++FRows;
  if (FMemory.size() >= kSpoolMemoryBytes && !FNoFile) Spill();
}

bool TRowSpool::Read(std::vector<TSqliteCell>& cells) {
  if (FRead == FRows) return false;
  uint32_t length = 0;
  std::memcpy(&length, Take(sizeof length).data(), sizeof length);
  const std::string_view row = Take(length);
  ++FRead;
  size_t at = 0;
  for (TSqliteCell& cell : cells) {
    cell = TSqliteCell{};
    cell.Type = static_cast<unsigned char>(row[at++]);
    if (cell.Type == SQLITE_INTEGER) {
      std::memcpy(&cell.Integer, row.data() + at, sizeof cell.Integer);
      at += sizeof cell.Integer;
    } else if (cell.Type == SQLITE_FLOAT) {
      std::memcpy(&cell.Real, row.data() + at, sizeof cell.Real);
      at += sizeof cell.Real;
    } else if (cell.Type == SQLITE_TEXT || cell.Type == SQLITE_BLOB) {
      uint32_t size = 0;
      std::memcpy(&size, row.data() + at, sizeof size);
      at += sizeof size;
      cell.Bytes = row.substr(at, size);
      at += size;
    }
  }
  return true;
}

void TRowSpool::Spill() {
  if (!FFile.IsOpen() && !FFile.Open()) {
    FNoFile = true;
    return;
  }
  const size_t written = FFile.Write(FMemory);
  FFileLeft += written;
  FMemory.erase(0, written);
  if (!FMemory.empty()) FNoFile = true;  // a full disk: keep the rest here
}

std::string_view TRowSpool::Take(size_t size) {
  if (FFileLeft == 0 && FChunkAt == FChunk.size()) {
    const std::string_view bytes(FMemory.data() + FMemoryAt, size);
    FMemoryAt += size;
    return bytes;
  }
  while (FChunk.size() - FChunkAt < size) {
    FChunk.erase(0, FChunkAt);
    FChunkAt = 0;
    const size_t missing = size - FChunk.size();
    if (FFileLeft > 0) {
      const size_t got =
          FFile.ReadNext(FChunk, std::min(FFileLeft, std::max(missing, kChunkBytes)));
      if (got == 0) {
        throw EDatabaseError("the rows of a select kept in a temporary file could not be read back",
                             "");
      }
      FFileLeft -= got;
    } else {
      FChunk.append(FMemory, FMemoryAt, missing);
      FMemoryAt += missing;
    }
  }
  const std::string_view bytes(FChunk.data() + FChunkAt, size);
  FChunkAt += size;
  return bytes;
}
