// The SQLite write-ahead log's size during a re-post and the time it costs to keep it bounded:
// the backend's bound beside the former checkpoint at 30,000 pages with a log never shrunk.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/Commands.h"
#include "app/run/RepostWindow.h"
#include "app/demo/TDemoCompany.h"
#include "app/run/THeadlessFrontEnd.h"
#include "app/run/THostSetup.h"
#include "app/run/TPlugin.h"
#include "app/terminal/TextFormat.h"
#include "bench/BenchSupport.h"
#include "host/TfrmRadical.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

namespace {

namespace fs = std::filesystem;

// Measures a whole re-post under several settings of SQLite's write-ahead log and prints time,
// largest log and database growth for each. For each line count, BenchSize builds a demo database,
// runs one unmeasured re-post, then lets the settings take turns, each run in its own child
// process. A child hands back only a TMeasurement, so Repost leaves its two sizes in a small file,
// which BenchSize reads before the next run overwrites it.
constexpr const char* kBenchName = "varnex_wal_bench";

struct TLogSetting {
  const char* What;
  // Run on the session's connection before the job starts; empty keeps the backend's own.
  std::vector<std::string> Pragmas;
  // The whole run in one transaction, as --atomic runs it.
  bool Atomic = false;
};

// The order matters to BenchSize: the first entry does the unmeasured run, and the last is the
// base every time is divided by.
const std::vector<TLogSetting>& Settings() {
  static const std::vector<TLogSetting> settings{
      {"bounded (the backend's)", {}},
      {"bounded, --atomic", {}, true},
      {"4,000 pages, cut to 16 MB",
       {"pragma wal_autocheckpoint = 4000", "pragma journal_size_limit = 16480000"}},
      {"30,000 pages, never cut",
       {"pragma wal_autocheckpoint = 30000", "pragma journal_size_limit = -1"}},
  };
  return settings;
}

struct TRun {
  TMeasurement Time;
  double PeakLogMb = 0;
  double GrowthMb = 0;
};

double Megabytes(uintmax_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// A file that cannot be measured counts as 0 and raises nothing. The log needs this, since SQLite
// creates it on demand and normally deletes it when the last connection closes.
uintmax_t SizeOf(const fs::path& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

// A whole re-post with its close (the last checkpoint is part of the cost), the log's size
// sampled every millisecond. The peak goes to `peakFile`, since a child reports only a time.
TMeasurement Repost(const std::string& plugin, const std::string& db, const TLogSetting& setting,
                    const std::string& peakFile) {
  // Shared with the sampling thread. Only that thread writes `peak`, so its separate read and
  // write cannot lose a value.
  std::atomic<bool> running{true};
  std::atomic<uintmax_t> peak{0};
  std::thread sampler([&] {
    while (running) {
      peak = std::max<uintmax_t>(peak, SizeOf(db + "-wal"));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const uintmax_t before = SizeOf(db);
  TMeasurement result;
  const auto started = std::chrono::steady_clock::now();
  {
    // The block ends before the clock is read, so the host's teardown is timed as well. `library`
    // is declared first and therefore destroyed last, after the host and the front end that work
    // with it.
    TPlugin library(plugin);
    std::ostringstream messages;
    THeadlessFrontEnd frontEnd(messages);
    TRunGuardOptions atomic;
    atomic.Atomic = true;
    THostSetup host(db, "bench", frontEnd, setting.Atomic ? &atomic : nullptr);
    // SQLite keeps both of these limits per connection, so they have to be set on the session's
    // own one; another connection's settings would not reach the job.
    for (const std::string& pragma : setting.Pragmas) host.Session().Database().Execute(pragma);
    if (host.Guard() != nullptr) host.Guard()->StartRun();
    // Only registered here; StartPlug below leads to the call, so this has to come first.
    frontEnd.SetWindowAction([&](TfrmRadical& form) {
      RunRepostWindow(form, TDemoCompany::kFrom, TDemoCompany::kTo, {"43", "44", "33"});
      return 0;
    });
    library.StartPlug(0, kProgramId);
    result.Ok = frontEnd.LastMessageId() == kMsgRunDone;
    if (!result.Ok) std::cerr << kBenchName << ": the run did not finish:\n" << messages.str();
  }
  result.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Stopped only after the block above has closed everything, so the log is still sampled during
  // the last checkpoint.
  running = false;
  sampler.join();
  // Two byte counts with a space between them, in the order BenchSize reads them: peak, then
  // growth.
  std::ofstream(peakFile) << peak.load() << ' ' << (SizeOf(db) - before) << '\n';
  return result;
}

void BenchSize(const std::string& plugin, const std::string& folder, int64_t lines, int reps) {
  const std::string db =
      (fs::path(folder) / ("demo-" + std::to_string(lines) + ".sqlite")).string();
  const std::string peakFile = (fs::path(folder) / "peak").string();
  BuildDemoInChild(db, lines, kBenchName);
  // Every measured run starts from the ledger one run leaves.
  InChild([&] { return Repost(plugin, db, Settings()[0], peakFile); }, kBenchName);

  std::vector<std::vector<TMeasurement>> times(Settings().size());
  std::vector<double> peaks(Settings().size(), 0), growths(Settings().size(), 0);
  // Side by side: the settings take turns, so the machine's noise falls on both alike.
  for (int rep = 0; rep < reps; ++rep) {
    for (size_t i = 0; i < Settings().size(); ++i) {
      times[i].push_back(
          InChild([&] { return Repost(plugin, db, Settings()[i], peakFile); }, kBenchName));
      uintmax_t peak = 0, growth = 0;
      std::ifstream(peakFile) >> peak >> growth;
      // Sizes keep the worst run, while times are all kept for a median: peaks of 15, 16 and 18 MB
      // are reported as 18.
      peaks[i] = std::max(peaks[i], Megabytes(peak));
      growths[i] = std::max(growths[i], Megabytes(growth));
    }
  }
  // The time of the last setting. With a base of 2.0 s, a median of 1.5 s prints as 0.75x, and the
  // last row itself as 1.00x.
  const double base = Median(times.back()).Seconds;
  std::printf("%10s  database %.1f MB\n", GroupDigits(lines).c_str(), Megabytes(SizeOf(db)));
  for (size_t i = 0; i < Settings().size(); ++i) {
    const TMeasurement median = Median(times[i]);
    std::printf(
        "%10s  %-26s %9s %12.1f %11.1f  %s\n", "", Settings()[i].What,
        Fixed(median.Seconds, 3).c_str(), peaks[i], growths[i],
        median.Ok ? (Fixed(base > 0 ? median.Seconds / base : 0, 2) + "x").c_str() : "FAILED");
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<int64_t> lines{10000, 100000};
    int reps = 5;
    std::string plugin = VARNEX_PLUGIN_PATH;
    for (int i = 1; i + 1 < argc; i += 2) {
      const std::string arg = argv[i];
      if (arg == "--lines") {
        lines = ParseCounts(argv[i + 1]);
      } else if (arg == "--reps") {
        // At least one run, so that the medians have a value to pick.
        reps = std::max(1, std::stoi(argv[i + 1]));
      } else if (arg == "--plugin") {
        plugin = argv[i + 1];
      } else {
        throw std::runtime_error("unknown argument " + arg +
                                 " (use --lines 10000,100000 --reps 5 --plugin PATH)");
      }
    }
    const std::string folder = MakeScratchFolder("varnex-wal-bench");
    std::printf("whole re-post with its close, %s to %s, median of %d runs each, taking turns\n\n",
                TDemoCompany::kFrom, TDemoCompany::kTo, reps);
    std::printf("%10s  %-26s %9s %12s %11s  %s\n", "lines", "log", "seconds", "peak log MB",
                "db grew MB", "time vs 30,000");
    for (const int64_t count : lines) BenchSize(plugin, folder, count, reps);
    fs::remove_all(folder);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << kBenchName << ": " << error.what() << '\n';
    return 1;
  }
}
