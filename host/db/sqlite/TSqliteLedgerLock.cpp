// The SQLite ledger lock. An flock belongs to the open file, so the system drops it with the
// process, and it is independent of the record locks SQLite itself takes on the database.
#include "host/db/sqlite/TSqliteLedgerLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/EDatabaseError.h"

namespace {

class TSqliteLedgerLock : public TLedgerLock {
 public:
  explicit TSqliteLedgerLock(std::string path) : FPath(std::move(path)) {
    FDescriptor = open(FPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (FDescriptor < 0) Raise("cannot open the lock file");
  }
  ~TSqliteLedgerLock() override {
    Release();
    close(FDescriptor);
  }
  TSqliteLedgerLock(const TSqliteLedgerLock&) = delete;
  TSqliteLedgerLock& operator=(const TSqliteLedgerLock&) = delete;

  bool TryAcquire(const TLockHolder& holder) override {
    if (FHeld) return true;
    if (flock(FDescriptor, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return false;
      Raise("cannot lock the lock file");
    }
    FHeld = true;
    const std::string line = holder.Encode() + '\n';
    if (ftruncate(FDescriptor, 0) != 0 ||
        pwrite(FDescriptor, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
      const int error = errno;
      Release();
      errno = error;
      Raise("cannot write the lock file");
    }
    return true;
  }

  void Release() override {
    if (!FHeld) return;
    // Emptied first, so no one reads a finished holder; a failure to empty it changes nothing
    // the next holder does not overwrite.
    [[maybe_unused]] const int ignored = ftruncate(FDescriptor, 0);
    flock(FDescriptor, LOCK_UN);
    FHeld = false;
  }

  std::string HeldBy() override {
    char buffer[512];
    const ssize_t got = pread(FDescriptor, buffer, sizeof buffer - 1, 0);
    std::string line(buffer, got > 0 ? static_cast<size_t>(got) : 0);
    if (const size_t end = line.find('\n'); end != std::string::npos) line.resize(end);
    if (const auto holder = TLockHolder::Decode(line)) return holder->Describe();
    return "another re-post (its lock file " + FPath + " names no holder yet)";
  }

 private:
  [[noreturn]] void Raise(const std::string& what) const {
    throw EDatabaseError(what + " " + FPath + ": " + std::strerror(errno), "");
  }

  std::string FPath;
  int FDescriptor = -1;
  bool FHeld = false;
};

}  // namespace

std::string LedgerLockPath(const std::string& databasePath) {
  // The same file however the database is named: relative, through a link.
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(databasePath, error);
  if (error) path = databasePath;
  return path.string() + "-repost.lock";
}

std::unique_ptr<TLedgerLock> MakeSqliteLedgerLock(const std::string& databasePath) {
  return std::make_unique<TSqliteLedgerLock>(LedgerLockPath(databasePath));
}
