// Writing a descriptor whole, and making a folder's new names durable.
#include "platform/FileWrites.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

// Text is written in a loop from the first byte not yet taken; a folder is synced through a
// short-lived descriptor, ignoring failure.
bool WriteAll(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // If 4 of 10 bytes went out, the next write starts at offset 4 with 6 left.
    done += static_cast<size_t>(written);
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir != -1) {
    fsync(dir);
    close(dir);
  }
}
