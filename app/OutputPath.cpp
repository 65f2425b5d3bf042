// Outputs compared with the database by the files themselves, not by the names given.
#include "app/OutputPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/EUsageError.h"

namespace {

namespace fs = std::filesystem;

// SQLite puts its companions beside the database under its name and a suffix; a lock file of
// our own is covered by the same rule.
constexpr std::array<std::string_view, 3> kCompanionSuffixes{"-wal", "-shm", "-journal"};

bool IsCompanionSuffix(std::string_view suffix) {
  return suffix.starts_with('-') || suffix == ".lock";
}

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

[[noreturn]] void Refuse(const std::string& option, const std::string& output,
                         const std::string& what) {
  throw EUsageError(option + " '" + output + "' is " + what +
                    "; erphost never writes an output over the database");
}

}  // namespace

void RefuseDatabaseOutput(const std::string& option, const std::string& output,
                          const std::string& db) {
  if (output.empty() || db.empty()) return;
  const std::optional<TFileId> outputId = FileId(output);
  if (outputId) {
    if (outputId == FileId(db)) Refuse(option, output, "the database " + db);
    for (std::string_view suffix : kCompanionSuffixes) {
      const std::string companion = db + std::string(suffix);
      if (outputId == FileId(companion)) {
        Refuse(option, output, "the database's companion file " + companion);
      }
    }
  }
  // Files that do not exist yet, and names SQLite will create next, by their resolved names:
  // the database's own and the one its symbolic link leads to.
  const fs::path written = WrittenName(output, true);
  if (written.empty()) return;
  for (const fs::path& dbName : {WrittenName(db, true), WrittenName(db, false)}) {
    if (dbName.empty() || written.parent_path() != dbName.parent_path()) continue;
    const std::string name = written.filename().string();
    const std::string base = dbName.filename().string();
    if (name == base) Refuse(option, output, "the database " + db);
    if (name.size() > base.size() && name.starts_with(base) &&
        IsCompanionSuffix(std::string_view(name).substr(base.size()))) {
      Refuse(option, output, "the database's companion file " + written.string());
    }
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
