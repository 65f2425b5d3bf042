// The spill file of the SQLite backend: unlinked at once, read back in written order.
#include "host/db/sqlite/TTemporaryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

// Appends at the descriptor's own offset and reads with pread at a separate one, so reads and
// writes can alternate without disturbing each other. The name is removed right after creation,
// leaving the open descriptor as the hold on the data.
TTemporaryFile::~TTemporaryFile() {
  if (FDescriptor >= 0) close(FDescriptor);
}

bool TTemporaryFile::Open() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return false;
  std::string path = (folder / "varnex-rows-XXXXXX").string();
  // The chosen name is written over the X's in `path`, and the unlink below needs it.
  FDescriptor = mkostemp(path.data(), O_CLOEXEC);
  if (FDescriptor < 0) return false;
  unlink(path.c_str());
  return true;
}

size_t TTemporaryFile::Write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(FDescriptor, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t TTemporaryFile::ReadNext(std::string& out, size_t size) {
  const size_t before = out.size();
  out.resize(before + size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(FDescriptor, out.data() + before + done, size - done,
                            static_cast<off_t>(FReadAt + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(before + done);
  // Moves by the bytes really read, so a short read skips nothing and the next call continues
  // there.
  FReadAt += done;
  return done;
}
