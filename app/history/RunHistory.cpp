// Keeping, bounding and listing the history's files.
#include "app/history/RunHistory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "platform/FileWrites.h"

namespace {

constexpr const char* kSuffix = ".json";
constexpr size_t kIdLength = 22;  // 20270104-020312.123456

[[noreturn]] void Refuse(const std::string& folder, int error) {
  throw std::runtime_error("the run is not kept in the history " + folder + ": " +
                           std::strerror(error));
}

// Index 8 must hold the dash and index 15 the dot, as in 20270104-020312.123456; the other twenty
// places must be digits. Field ranges are not checked, so month 13 passes.
bool IsId(const std::string& text) {
  if (text.size() != kIdLength) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 ? c != '-' : i == 15 ? c != '.' : (c < '0' || c > '9')) return false;
  }
  return true;
}

// "ID.json" gives ID; anything else an empty string.
std::string IdOfFileName(const std::string& name) {
  // The length must be exactly 22 + 5 = 27, so the temporary files, which start with a dot and end
  // in a process number, are never taken for runs.
  if (name.size() != kIdLength + std::strlen(kSuffix) || !name.ends_with(kSuffix)) return {};
  const std::string id = name.substr(0, kIdLength);
  return IsId(id) ? id : std::string();
}

// The start an id names, to the second.
THistoryClock::time_point TimeOfId(const std::string& id) {
  // Callers pass only ids that IsId accepted, so the offsets exist and std::stoi sees digits
  // alone. timegm reads the fields as UTC, matching gmtime_r in HistoryId, whatever the local time
  // zone.
  std::tm utc{};
  utc.tm_year = std::stoi(id.substr(0, 4)) - 1900;
  utc.tm_mon = std::stoi(id.substr(4, 2)) - 1;
  utc.tm_mday = std::stoi(id.substr(6, 2));
  utc.tm_hour = std::stoi(id.substr(9, 2));
  utc.tm_min = std::stoi(id.substr(11, 2));
  utc.tm_sec = std::stoi(id.substr(13, 2));
  return THistoryClock::from_time_t(timegm(&utc));
}

// Each missing folder of `path` made, 0750 under the umask; errno set when one cannot be.
bool MakeFolders(const std::string& path) {
  // The search starts at 1 so that the root slash yields no part of its own: "/a/b" makes "/a",
  // then "/a/b" on the round where no slash is left.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0750) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  // mkdir also reports EEXIST for a plain file, so the last part is checked here and errno set for
  // Refuse.
  if (!S_ISDIR(status.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

// The names of a folder; false with errno set when it cannot be read.
bool Names(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  return true;
}

void Prune(const THistorySettings& settings, THistoryClock::time_point now) {
  std::vector<std::string> names;
  if (!Names(settings.Folder, names)) return;
  std::vector<std::string> ids;
  for (const std::string& name : names) {
    if (const std::string id = IdOfFileName(name); !id.empty()) {
      ids.push_back(id);
    } else if (name.starts_with('.') && name.find(".tmp-") != std::string::npos) {
      // What a crash between the write and the link left.
      const std::string path = settings.Folder + "/" + name;
      struct stat status {};
      // A young temporary file may belong to a run still being written by another process, so only
      // those untouched for a day go.
      if (stat(path.c_str(), &status) == 0 &&
          THistoryClock::from_time_t(status.st_mtime) < now - std::chrono::hours(24)) {
        unlink(path.c_str());
      }
    }
  }
  // Sorting through reverse iterators puts the newest first, so an index equals the number of
  // newer runs: with Runs at 1000, indexes 0 to 999 stay.
  std::sort(ids.rbegin(), ids.rend());
  // The limit of 100,000 days set in HistorySettings matters here: that is 8.64e18 nanoseconds,
  // just inside a signed 64-bit count.
  const auto oldest = now - std::chrono::hours(24) * settings.Days;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i >= static_cast<size_t>(settings.Runs) ||
        (settings.Days > 0 && TimeOfId(ids[i]) < oldest)) {
      // Another run may be pruning too: a file gone already is no failure.
      unlink((settings.Folder + "/" + ids[i] + kSuffix).c_str());
    }
  }
}

}  // namespace

std::string HistoryId(THistoryClock::time_point when) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const size_t length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
  char fraction[16];
  // The zero padding keeps ids at their fixed width: 42 microseconds give ".000042". IsId and the
  // sorting by text both depend on it.
  std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros % 1'000'000));
  return std::string(text, length) + fraction;
}

std::string KeepRun(const THistorySettings& settings, const std::string& document,
                    THistoryClock::time_point started, THistoryClock::time_point now) {
  const std::string& folder = settings.Folder;
  if (!MakeFolders(folder)) Refuse(folder, errno);
  std::string id = HistoryId(started);
  const std::string temporary = folder + "/." + id + ".tmp-" + std::to_string(getpid());
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0640);
  if (fd == -1) Refuse(folder, errno);
  bool written = WriteAll(fd, document) && fsync(fd) == 0;
  // Saved at once, because close and unlink may overwrite errno.
  int error = errno;
  // close stands first in the condition so that the descriptor is released even after a failed
  // write.
  written = close(fd) == 0 && written;
  if (!written) {
    unlink(temporary.c_str());
    Refuse(folder, error);
  }
  // link() never replaces a file: two runs that started in the same microsecond get two names.
  for (int attempt = 0;; ++attempt) {
    if (link(temporary.c_str(), (folder + "/" + id + kSuffix).c_str()) == 0) break;
    error = errno;
    // Only a taken name is worth another try; up to 1001 names are tried, from the start itself to
    // 1000 microseconds later.
    if (error != EEXIST || attempt == 1000) {
      unlink(temporary.c_str());
      Refuse(folder, error);
    }
    // Counted from the start, so .123456 is followed by .123457, then .123458. The returned id can
    // therefore differ from HistoryId(started).
    id = HistoryId(started + std::chrono::microseconds(attempt + 1));
  }
  unlink(temporary.c_str());
  SyncFolder(folder);
  // Runs last, once the report has its final name; a folder that cannot be listed or a file that
  // cannot be removed does not fail the run.
  Prune(settings, now);
  return id;
}

std::vector<THistoryRun> ListRuns(const std::vector<std::string>& folders,
                                  std::vector<std::string>& unreadable) {
  std::vector<THistoryRun> runs;
  for (const std::string& folder : folders) {
    std::vector<std::string> names;
    if (!Names(folder, names)) {
      if (errno != ENOENT) unreadable.push_back(folder + ": " + std::strerror(errno));
      continue;
    }
    for (const std::string& name : names) {
      if (const std::string id = IdOfFileName(name); !id.empty()) {
        runs.push_back({id, folder + "/" + name});
      }
    }
  }
  // Comparing text is enough, since ids have one width and run from year to microsecond. The same
  // id in two folders is listed twice, in no fixed order.
  std::sort(runs.begin(), runs.end(),
            [](const THistoryRun& a, const THistoryRun& b) { return a.Id > b.Id; });
  return runs;
}
