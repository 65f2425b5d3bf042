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

// The description file, and whether this process may write it. Every user who may write the
// database may run the job on it, so the file is made with the database's permission bits and
// group; one made narrower by another user (or an older erphost) is read only, or not at all:
// the exclusion is the flock on the database, the file only tells who holds it.
struct THolderFile {
  int Descriptor = -1;
  bool Writable = false;
};

[[noreturn]] void RaiseAt(const std::string& what, const std::string& path) {
  throw EDatabaseError(what + " " + path + ": " + std::strerror(errno), "");
}

// Gives a file this process made, or owns, the database's permission bits, group and (for
// root, as SQLite does with its own files) owner: the umask has no say.
void MatchDatabase(int file, const struct stat& own, const struct stat& database) {
  const mode_t wanted = database.st_mode & 0666;
  if (own.st_uid == geteuid() && (own.st_mode & 07777) != wanted) {
    [[maybe_unused]] const int ignored = fchmod(file, wanted);
  }
  if (own.st_gid != database.st_gid || (geteuid() == 0 && own.st_uid != database.st_uid)) {
    // Only a member of the group, or root, may: otherwise the bits alone let the others in.
    [[maybe_unused]] const int ignored =
        fchown(file, geteuid() == 0 ? database.st_uid : static_cast<uid_t>(-1), database.st_gid);
  }
}

// The description file is erphost's own: whatever else stands at its name (a symbolic link, a
// hard link to another file, a pipe) is taken away and a plain file made in its place, so a
// write never reaches a file someone else named. Only the name goes: a link's target keeps its
// contents. A directory there is not ours to remove: raised, naming it.
THolderFile OpenHolderFile(const std::string& path, const struct stat& database) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      throw EDatabaseError("a directory stands at the name of the lock's description file " + path +
                               ": erphost writes a file of its own there; remove it",
                           "");
    }
    if (lstat(path.c_str(), &status) == 0 && !IsOwnFile(status) && unlink(path.c_str()) != 0 &&
        errno != ENOENT) {
      RaiseAt("cannot open the lock file", path);
    }
    // Another process may plant or replace the name between the look and the open: what was
    // opened is checked again.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    THolderFile holder;
    holder.Descriptor = open(path.c_str(), O_RDWR | O_CREAT | kFlags, database.st_mode & 0666);
    holder.Writable = holder.Descriptor >= 0;
    if (holder.Descriptor < 0 && errno == EACCES) {
      holder.Descriptor = open(path.c_str(), O_RDONLY | kFlags);
      if (holder.Descriptor < 0 && errno == EACCES) return {};
    }
    if (holder.Descriptor < 0) {
      if (errno != ELOOP && errno != ENOENT) RaiseAt("cannot open the lock file", path);
      continue;
    }
    if (fstat(holder.Descriptor, &status) == 0 && IsOwnFile(status)) {
      if (holder.Writable) MatchDatabase(holder.Descriptor, status, database);
      return holder;
    }
    close(holder.Descriptor);
  }
  errno = ELOOP;
  RaiseAt("cannot open the lock file", path);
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
    if (FDatabase < 0) RaiseAt("cannot open the database to lock it", FDatabasePath);
    try {
      if (fstat(FDatabase, &FDatabaseStatus) != 0)
        RaiseAt("cannot open the database to lock it", FDatabasePath);
      FHolder = OpenHolderFile(FHolderPath, FDatabaseStatus);
    } catch (...) {
      close(FDatabase);
      throw;
    }
  }
  // Closing any descriptor of the database drops every record lock this process holds on it,
  // SQLite's too: the lock must go after the database's connection (TRunGuard sees to that).
  ~TSqliteLedgerLock() override {
    Release();
    if (FHolder.Descriptor >= 0) close(FHolder.Descriptor);
    close(FDatabase);
  }
  TSqliteLedgerLock(const TSqliteLedgerLock&) = delete;
  TSqliteLedgerLock& operator=(const TSqliteLedgerLock&) = delete;

  bool TryAcquire(const TLockHolder& holder) override {
    if (FHeld) return true;
    if (flock(FDatabase, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return false;
      RaiseAt("cannot lock the database", FDatabasePath);
    }
    FHeld = true;
    // The name may have been replaced while this run waited: the holder goes into the file
    // that stands there now, if it is one of our own.
    THolderFile current;
    try {
      current = OpenHolderFile(FHolderPath, FDatabaseStatus);
    } catch (...) {
      Release();
      throw;
    }
    if (FHolder.Descriptor >= 0) close(FHolder.Descriptor);
    FHolder = current;
    // A file this user may not write leaves the run undescribed, not refused.
    if (!FHolder.Writable) return true;
    const std::string line = holder.Encode() + '\n';
    if (ftruncate(FHolder.Descriptor, 0) != 0 ||
        pwrite(FHolder.Descriptor, line.data(), line.size(), 0) !=
            static_cast<ssize_t>(line.size())) {
      const int error = errno;
      Release();
      errno = error;
      RaiseAt("cannot write the lock file", FHolderPath);
    }
    return true;
  }

  void Release() override {
    if (!FHeld) return;
    // Emptied first, so no one reads a finished holder; a failure to empty it changes nothing
    // the next holder does not overwrite. The file is left in place, not removed: its name may
    // stand for another file by now, and it is emptied through the descriptor of our own.
    if (FHolder.Writable) {
      [[maybe_unused]] const int ignored = ftruncate(FHolder.Descriptor, 0);
    }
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
    const int from = current >= 0 ? current : FHolder.Descriptor;
    char buffer[512];
    const ssize_t got = from >= 0 ? pread(from, buffer, sizeof buffer - 1, 0) : -1;
    if (current >= 0) close(current);
    std::string line(buffer, got > 0 ? static_cast<size_t>(got) : 0);
    if (const size_t end = line.find('\n'); end != std::string::npos) line.resize(end);
    if (const auto holder = TLockHolder::Decode(line)) return holder->Describe();
    if (from < 0) return "another re-post (its lock file " + FHolderPath + " cannot be read)";
    return "another re-post (its lock file " + FHolderPath + " names no holder)";
  }

 private:
  std::string FDatabasePath;
  std::string FHolderPath;
  int FDatabase = -1;
  struct stat FDatabaseStatus {};
  THolderFile FHolder;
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
