// erphost check beside erphost repost on the same demo company: seconds and peak memory.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/demo/TDemoCompany.h"
#include "app/terminal/TextFormat.h"
#include "bench/BenchSupport.h"
#include "host/db/TDatabase.h"

namespace {

namespace fs = std::filesystem;

// Times the erphost program's check command against its repost command on one demo database and
// prints median seconds and peak memory. Bench creates the database with erphost init, saves the
// first-posted ledger in a side table, and in each round restores it and runs check, repost and
// check again. Each command is a separate program run, started through Erphost, so the database
// file carries the state from one to the next.
constexpr const char* kBenchName = "check_vs_repost";
constexpr const char* kUsage =
    "usage: check_vs_repost [--lines N] [--reps N]\n"
    "  --lines  loan-out lines of the demo company (default 100000)\n"
    "  --reps   runs of each command; the medians are printed (default 3)\n";

struct TSettings {
  int64_t Lines = 100000;
  int Repetitions = 3;
};

// `okStatuses` lists the exit statuses that count as success; a caller expecting another outcome
// replaces the default.
TMeasurement Erphost(const std::vector<std::string>& arguments, const std::string& log,
                     const std::vector<int>& okStatuses = {0}) {
  return RunProgram(VARNEX_ERPHOST, arguments, log, kBenchName, okStatuses);
}

// Both commands get the same period, so their times can be compared.
std::vector<std::string> RangeOf(const std::string& command, const std::string& db) {
  return {command, "--db", db, "--quiet", "--from", TDemoCompany::kFrom, "--to", TDemoCompany::kTo};
}

// A failed measurement prints FAILED in place of its note. Memory comes in KB and is shown in MB:
// 51200 prints as 50.0.
void PrintRow(const std::string& database, const std::string& what, const TMeasurement& m,
              const std::string& note) {
  std::printf("%-12s %-34s %9s %9s  %s\n", database.c_str(), what.c_str(),
              Fixed(m.Seconds, 2).c_str(), Fixed(m.PeakKb / 1024.0, 1).c_str(),
              m.Ok ? note.c_str() : "FAILED");
  std::fflush(stdout);
}

// The demo as first posted, then side by side: a check that finds the stale ledger, a re-post,
// and a check of the ledger the re-post left; each round restores the first-posted ledger.
void Bench(const std::string& label, const std::string& db, const TSettings& settings,
           const std::string& log) {
  if (!Erphost({"init", "--db", db, "--demo", "--lines", std::to_string(settings.Lines)}, log).Ok)
    throw std::runtime_error("erphost init failed");
  std::vector<TMeasurement> stale, reposts, right;
  OpenDatabase(db)->Execute("create table varnex_first_posted as select * from JSKKCA");
  for (int i = 0; i < settings.Repetitions; ++i) {
    {
      // The block lets go of this connection before erphost opens the same file. Without the
      // restore, the first check of round two would meet the ledger that round one re-posted.
      const auto database = OpenDatabase(db);
      database->Execute("delete from JSKKCA");
      database->Execute("insert into JSKKCA select * from varnex_first_posted");
    }
    // Here a finding is the expected result: the check has to exit with 3, not 0.
    stale.push_back(Erphost(RangeOf("check", db), log, {3}));
    reposts.push_back(Erphost(RangeOf("repost", db), log));
    right.push_back(Erphost(RangeOf("check", db), log));
  }
  const TMeasurement repost = Median(reposts);
  // With a re-post median of 4 s, a check of 1 s gives "0.25x the re-post". A re-post time of zero
  // leaves the note empty and avoids the division.
  const auto ratio = [&](const TMeasurement& m) {
    return repost.Seconds > 0 ? Fixed(m.Seconds / repost.Seconds, 2) + "x the re-post" : "";
  };
  PrintRow(label, "repost", repost, "");
  PrintRow("", "check of the first-posted ledger", Median(stale), ratio(Median(stale)));
  PrintRow("", "check after the re-post", Median(right), ratio(Median(right)));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    TSettings settings;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      // Every option takes a value, so an option at the end of the line is refused.
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value\n" + kUsage);
      const std::string value = argv[++i];
      if (arg == "--lines") {
        settings.Lines = std::stoll(value);
      } else if (arg == "--reps") {
        // Zero or a negative count becomes 1, which keeps the medians from being taken over
        // nothing.
        settings.Repetitions = std::max(1, std::stoi(value));
      } else {
        throw std::runtime_error("unknown argument " + arg + "\n" + kUsage);
      }
    }
    const fs::path folder = MakeScratchFolder("varnex-check-bench");
    const std::string log = (folder / "erphost.log").string();
    std::printf("demo company with %s loan-out lines, medians of %d runs, side by side\n\n",
                GroupDigits(settings.Lines).c_str(), settings.Repetitions);
    std::printf("%-12s %-34s %9s %9s\n", "database", "command", "seconds", "peak MB");
    Bench("SQLite", (folder / "check.sqlite").string(), settings, log);
    fs::remove_all(folder);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << kBenchName << ": " << error.what() << '\n';
    return 1;
  }
}
