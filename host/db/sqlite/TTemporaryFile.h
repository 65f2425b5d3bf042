// A file in the temporary folder that is gone as soon as it is closed (or the process ends).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class TTemporaryFile {
 public:
  TTemporaryFile() = default;
  ~TTemporaryFile();
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  // False when none can be made.
  bool Open();
  bool IsOpen() const { return FDescriptor >= 0; }
  // How many of the bytes reached the file (fewer when the disk is full).
  size_t Write(std::string_view bytes);
  // Reads from the start, in the order written; at most `size` bytes appended to `out`.
  size_t ReadNext(std::string& out, size_t size);

 private:
  int FDescriptor = -1;
  size_t FReadAt = 0;
};
