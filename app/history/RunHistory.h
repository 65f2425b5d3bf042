// The runs kept in a history folder: each run's report in a file of its own, named by the run's
// start, so that the names sort as the runs started.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/history/HistorySettings.h"

struct THistoryRun {
  std::string Id;    // "20270104-020312.123456": the run's start in UTC, to the microsecond
  std::string Path;  // the file holding its report, "FOLDER/ID.json"
};

using THistoryClock = std::chrono::system_clock;

// The id of a run started at `when`.
std::string HistoryId(THistoryClock::time_point when);

// Keeps `document` (a run's report) as a new file of settings.Folder, named by `started`, or by
// the next free microsecond when another run took that name. The file is written whole first
// under a temporary name of the folder (".ID.tmp-PID"), flushed, then linked to its own name, so
// that a crash leaves the whole report or none, and never replaces another run's. The folder is
// made where missing (0750 under the umask, the file 0640). Then the runs beyond the bounds go,
// by their ids' age at `now`, and temporary files a crash left more than a day ago.
// Returns the id. Raises std::runtime_error "the run is not kept in the history FOLDER: cause".
std::string KeepRun(const THistorySettings& settings, const std::string& document,
                    THistoryClock::time_point started, THistoryClock::time_point now);

// The runs of `folders`, newest first. A folder that does not exist holds none; one that cannot
// be read is added to `unreadable` as "FOLDER: cause".
std::vector<THistoryRun> ListRuns(const std::vector<std::string>& folders,
                                  std::vector<std::string>& unreadable);
