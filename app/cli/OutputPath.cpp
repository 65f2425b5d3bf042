// Outputs compared with the database by the files themselves, not by the names given.
#include "app/cli/OutputPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "app/cli/EUsageError.h"
#include "host/db/ServerTarget.h"
#include "host/db/TLedgerLock.h"

namespace {

namespace fs = std::filesystem;

// SQLite puts its companions beside the database under its name and a suffix.
constexpr std::array<std::string_view, 3> kCompanionSuffixes{"-wal", "-shm", "-journal"};

struct TFileId {
  dev_t Device;
  ino_t Inode;
  bool operator==(const TFileId&) const = default;
};

// The file a path reaches, symbolic links followed.
std::optional<TFileId> FileId(const fs::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return TFileId{status.st_dev, status.st_ino};
}

// The name a write to `path` creates or opens, its folder resolved: with `followLinks` its last
// symbolic links followed too (a dangling link creates its target). Empty when the folder does not
// exist.
fs::path WrittenName(const fs::path& given, bool followLinks) {
  std::error_code error;
  fs::path path = fs::absolute(given, error);
  if (error) return {};
  for (int hops = 0; followLinks && hops < 40; ++hops) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    const fs::path target = fs::read_symlink(path, error);
    if (error) return {};
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  const fs::path folder = fs::canonical(path.parent_path(), error);
  if (error) return {};
  return folder / path.filename();
}

// One of the database's own files: where it is or would be created, and what it is when it exists.
struct TOwnFile {
  fs::path Name;
  std::string What;
};

// The database and every companion, both beside the name given and beside the file that name
// reaches (SQLite puts its log beside the real file; the lock's description goes there too).
std::vector<TOwnFile> DatabaseFiles(const std::string& db) {
  std::vector<TOwnFile> files;
  for (const fs::path& base : {WrittenName(db, true), WrittenName(db, false)}) {
    if (base.empty()) continue;
    files.push_back({base, "the database " + db});
    for (std::string_view suffix : kCompanionSuffixes) {
      const std::string name = base.string() + std::string(suffix);
      files.push_back({name, "the database's companion file " + name});
    }
  }
  const std::string lock = LedgerLockPath(db);
  files.push_back({WrittenName(lock, false), "the ledger lock's description file " + lock});
  return files;
}

[[noreturn]] void Refuse(const std::string& option, const std::string& output,
                         const std::string& what) {
  throw EUsageError(option + " '" + output + "' is " + what +
                    "; erphost never writes an output over the database");
}

}  // namespace

void RefuseDatabaseOutput(const std::string& option, const std::string& output,
                          const std::string& db) {
  if (output.empty() || db.empty() || IsPostgresTarget(db)) return;
  // An existing output is compared by the file it reaches, whatever its name (a hard link has no
  // other tell); a new one by the name it will be created under, as SQLite would create its own.
  const std::optional<TFileId> outputId = FileId(output);
  const fs::path written = WrittenName(output, true);
  for (const TOwnFile& file : DatabaseFiles(db)) {
    if (file.Name.empty()) continue;
    if (!written.empty() && written == file.Name) Refuse(option, output, file.What);
    if (outputId && outputId == FileId(file.Name)) Refuse(option, output, file.What);
  }
}

void RefuseSharedOutput(const std::string& option, const std::string& output,
                        const std::string& otherOption, const std::string& other) {
  if (output.empty() || other.empty()) return;
  bool same = false;
  struct stat first {};
  struct stat second {};
  if (stat(output.c_str(), &first) == 0 && stat(other.c_str(), &second) == 0) {
    same = S_ISREG(first.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  } else {
    const fs::path name = WrittenName(output, true);
    same = !name.empty() && name == WrittenName(other, true);
  }
  if (same) {
    throw EUsageError(option + " '" + output + "' and " + otherOption + " '" + other +
                      "' are the same file; each output needs a file of its own");
  }
}
