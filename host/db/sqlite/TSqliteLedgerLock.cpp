// The SQLite ledger lock. An flock belongs to the open file, so the system drops it with the
// process.
#include "host/db/sqlite/TSqliteLedgerLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/EDatabaseError.h"

namespace {

bool IsOwnFile(const struct stat& status) {
  return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

// The description file is erphost's own: whatever else stands at its name (a symbolic link, a
// hard link to another file, a pipe) is taken away and a plain file made in its place, so a
// write never reaches a file someone else named. Only the name goes: a link's target keeps its
// contents. -1 with errno set when no file of its own can be had.
int OpenHolderFile(const std::string& path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && !IsOwnFile(status) && unlink(path.c_str()) != 0 &&
        errno != ENOENT) {
      return -1;
    }
    // Another process may plant or replace the name between the look and the open: what was
    // opened is checked again.
    const int file =
        open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (file < 0) {
      if (errno != ELOOP && errno != ENOENT) return -1;
      continue;
    }
    if (fstat(file, &status) == 0 && IsOwnFile(status)) return file;
    close(file);
  }
  errno = ELOOP;
  return -1;
}

// The exclusion is an flock on the database file itself: a user can delete a lock file that
// looks stale, never the database of a running job. On Linux flock and the record locks SQLite
// takes do not meet (the write-ahead log already needs a local file system, where that holds).
// The companion file only tells the others who holds the lock.
class TSqliteLedgerLock : public TLedgerLock {
 public:
  TSqliteLedgerLock(std::string databasePath, std::string holderPath)
      : FDatabasePath(std::move(databasePath)), FHolderPath(std::move(holderPath)) {
    FDatabase = open(FDatabasePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (FDatabase < 0) Raise("cannot open the database to lock it", FDatabasePath);
    FHolder = OpenHolderFile(FHolderPath);
    if (FHolder < 0) {
      const int error = errno;
      close(FDatabase);
      errno = error;
      Raise("cannot open the lock file", FHolderPath);
    }
  }
  // Closing any descriptor of the database drops every record lock this process holds on it,
  // SQLite's too: the lock must go after the database's connection (TRunGuard sees to that).
  ~TSqliteLedgerLock() override {
    Release();
    close(FHolder);
    close(FDatabase);
  }
  TSqliteLedgerLock(const TSqliteLedgerLock&) = delete;
  TSqliteLedgerLock& operator=(const TSqliteLedgerLock&) = delete;

  bool TryAcquire(const TLockHolder& holder) override {
    if (FHeld) return true;
    if (flock(FDatabase, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return false;
      Raise("cannot lock the database", FDatabasePath);
    }
    FHeld = true;
    // The name may have been replaced while this run waited: the holder goes into the file
    // that stands there now, if it is one of our own.
    const int current = OpenHolderFile(FHolderPath);
    if (current < 0) {
      const int error = errno;
      Release();
      errno = error;
      Raise("cannot open the lock file", FHolderPath);
    }
    close(FHolder);
    FHolder = current;
    const std::string line = holder.Encode() + '\n';
    if (ftruncate(FHolder, 0) != 0 ||
        pwrite(FHolder, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
      const int error = errno;
      Release();
      errno = error;
      Raise("cannot write the lock file", FHolderPath);
    }
    return true;
  }

  void Release() override {
    if (!FHeld) return;
    // Emptied first, so no one reads a finished holder; a failure to empty it changes nothing
    // the next holder does not overwrite. The file is left in place, not removed: its name may
    // stand for another file by now, and it is emptied through the descriptor of our own.
    [[maybe_unused]] const int ignored = ftruncate(FHolder, 0);
    flock(FDatabase, LOCK_UN);
    FHeld = false;
  }

  // An flock stays with its open file until released: nothing can take it away.
  void Confirm() override {}

  std::string HeldBy() override {
    // A lock file deleted and made anew since this one opened it holds the holder now.
    int current = open(FHolderPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (current >= 0 && (fstat(current, &status) != 0 || !IsOwnFile(status))) {
      close(current);
      current = -1;
    }
    const int from = current >= 0 ? current : FHolder;
    char buffer[512];
    const ssize_t got = pread(from, buffer, sizeof buffer - 1, 0);
    if (current >= 0) close(current);
    std::string line(buffer, got > 0 ? static_cast<size_t>(got) : 0);
    if (const size_t end = line.find('\n'); end != std::string::npos) line.resize(end);
    if (const auto holder = TLockHolder::Decode(line)) return holder->Describe();
    return "another re-post (its lock file " + FHolderPath + " names no holder)";
  }

 private:
  [[noreturn]] static void Raise(const std::string& what, const std::string& path) {
    throw EDatabaseError(what + " " + path + ": " + std::strerror(errno), "");
  }

  std::string FDatabasePath;
  std::string FHolderPath;
  int FDatabase = -1;
  int FHolder = -1;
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
  return std::make_unique<TSqliteLedgerLock>(databasePath, LedgerLockPath(databasePath));
}
