// Re-post throughput and peak memory on demo companies, against a set-based insert as the floor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/RepostWindow.h"
#include "app/TDemoCompany.h"
#include "app/THeadlessFrontEnd.h"
#include "app/THostSetup.h"
#include "app/TPlugin.h"
#include "app/TProgressPrinter.h"
#include "app/TextFormat.h"
#include "bench/BenchSupport.h"
#include "host/Libqzl.h"
#include "host/QuotedStr.h"
#include "host/TfrmRadical.h"
#include "host/db/TDatabase.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBenchName = "varnex_bench";

// The 32 ledger columns filled from the loan-out slips in one statement: what SQLite needs at
// least to write as many rows, without lookups, valuation or round trips.
constexpr const char* kFloorInsert =
    "insert into JSKKCA (KCA001, KCA002, KCA003, KCA004, KCA005, KCA006, KCA007, KCA008, KCA009, "
    "KCA010, KCA011, KCA012, KCA013, KCA014, KCA015, KCA016, KCA017, KCA018, KCA019, KCA020, "
    "KCA021, KCA022, KCA023, KCA024, KCA025, KCA026, KCA027, KCA028, KCA029, KCA030, KCA901, "
    "KCA043) select '43', KAB001, KAB002, KAA004, KAA003, KAB003, KAB006, '', KAA002, KAA008, "
    "KAA009, KAB005, KAB007, KAB008, KAB009, KAB010, '', KAB007, 0, 0, '1', KAA005, KAA006, "
    "KAA007, KAA010, KAB017, KAB018, KAB019, KAA003, 'F', ";
constexpr const char* kFloorUser = "floor";  // KCA901 of the floor's rows
constexpr const char* kFloorInsertTail =
    ", KAB035 from JSKKAA, JSKKAB where KAA001 = KAB001 and KAB023 = 'T' and ";
constexpr const char* kFloorDelete = "delete from JSKKCA where KCA001 = '43' and ";

struct TSettings {
  std::vector<int64_t> Lines{10000, 100000};
  int Repetitions = 5;
  std::string Plugin = VARNEX_PLUGIN_PATH;
  std::string Folder;
};

// One re-post through the plug-in and the real window, headless, of the given kinds. With one
// kind the pass's own time and rows count; with all, the whole run's.
TMeasurement Repost(const TSettings& settings, const std::string& db,
                    const std::vector<std::string>& kinds) {
  TPlugin plugin(settings.Plugin);
  std::ostringstream messages;
  THeadlessFrontEnd frontEnd(messages);
  TProgressPrinter::TSettings quiet;
  quiet.Print = false;
  quiet.CountDeleted = false;
  TProgressPrinter progress(messages, quiet);
  frontEnd.SetProgress(&progress);
  THostSetup host(db, "bench", frontEnd);
  frontEnd.SetWindowAction([&](TfrmRadical& form) {
    RunRepostWindow(form, TDemoCompany::kFrom, TDemoCompany::kTo, kinds);
    return 0;
  });
  plugin.StartPlug(0, kProgramId);

  TMeasurement result;
  result.Ok = frontEnd.LastMessageId() == kDoneMessage;
  if (!result.Ok) std::cerr << kBenchName << ": the run did not finish:\n" << messages.str();
  for (const TPassRecord& pass : progress.Passes()) result.Rows += pass.Written;
  result.Seconds = kinds.size() == 1 && !progress.Passes().empty()
                       ? progress.Passes().front().Seconds
                       : progress.RunSeconds();
  return result;
}

TMeasurement Floor(const std::string& db) {
  const auto database = OpenDatabase(db);
  const std::string range = GenStartEndSQL("", "KAA003", TDemoCompany::kFrom, TDemoCompany::kTo);
  database->Execute(kFloorDelete +
                    GenStartEndSQL("", "KCA005", TDemoCompany::kFrom, TDemoCompany::kTo));
  const auto started = std::chrono::steady_clock::now();
  database->Execute(kFloorInsert + QuotedStr(kFloorUser) + kFloorInsertTail + range);
  TMeasurement result;
  result.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.Rows =
      database->Open("select count(*) as N from JSKKCA where KCA901 = " + QuotedStr(kFloorUser))
          ->FieldByName("N")
          .AsInteger();
  result.Ok = true;
  return result;
}

double Rate(const TMeasurement& m) {
  return m.Seconds > 0 ? m.Rows / m.Seconds : 0;
}

void PrintRow(const std::string& lines, const std::string& what, const TMeasurement& m,
              const std::string& note) {
  std::printf("%10s  %-22s %9s %9s %11s %9s  %s\n", lines.c_str(), what.c_str(),
              GroupDigits(m.Rows).c_str(), Fixed(m.Seconds, 3).c_str(),
              GroupDigits(static_cast<int64_t>(Rate(m))).c_str(),
              m.PeakKb > 0 ? Fixed(m.PeakKb / 1024.0, 1).c_str() : "-",
              m.Ok ? note.c_str() : "FAILED");
}

void BenchSize(const TSettings& settings, int64_t lines) {
  const std::string db =
      (fs::path(settings.Folder) / ("demo-" + std::to_string(lines) + ".sqlite")).string();
  const TMeasurement built = InChild(
      [&] {
        BuildDemo(db, lines);
        return TMeasurement{true, lines, 0, 0};
      },
      kBenchName);
  if (!built.Ok) throw std::runtime_error("could not build the demo company in " + db);
  // The first run replaces the demo's first-posted ledger; later runs all start from the same.
  InChild([&] { return Repost(settings, db, {"43", "44", "33"}); }, kBenchName);

  struct TCase {
    std::string What;
    std::vector<std::string> Kinds;
  };
  const std::vector<TCase> cases{{"pass 43 loan-out", {"43"}},
                                 {"pass 44 return", {"44"}},
                                 {"pass 33 sales", {"33"}},
                                 {"whole run", {"43", "44", "33"}}};
  std::vector<TMeasurement> medians;
  for (const TCase& c : cases) {
    std::vector<TMeasurement> runs;
    for (int i = 0; i < settings.Repetitions; ++i) {
      runs.push_back(InChild([&] { return Repost(settings, db, c.Kinds); }, kBenchName));
    }
    medians.push_back(Median(runs));
  }
  std::vector<TMeasurement> floors;
  for (int i = 0; i < settings.Repetitions; ++i) {
    const std::string copy = db + ".floor";
    fs::copy_file(db, copy, fs::copy_options::overwrite_existing);
    floors.push_back(InChild([&] { return Floor(copy); }, kBenchName));
    fs::remove(copy);
  }
  const TMeasurement floor = Median(floors);

  const std::string label = GroupDigits(lines);
  for (size_t i = 0; i < cases.size(); ++i) {
    const double perRow = medians[i].Rows > 0 ? medians[i].Seconds / medians[i].Rows : 0;
    const double floorPerRow = floor.Rows > 0 ? floor.Seconds / floor.Rows : 0;
    const std::string note =
        floorPerRow > 0 ? Fixed(perRow / floorPerRow, 0) + "x floor per row" : "";
    PrintRow(i == 0 ? label : "", cases[i].What, medians[i], note);
  }
  PrintRow("", "floor: set-based 43", floor, "insert ... select, one statement");
}

TSettings ParseArguments(int argc, char** argv) {
  TSettings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--lines") {
      settings.Lines = ParseCounts(value());
    } else if (arg == "--reps") {
      settings.Repetitions = std::max(1, std::stoi(value()));
    } else if (arg == "--plugin") {
      settings.Plugin = value();
    } else {
      throw std::runtime_error("unknown argument " + arg +
                               " (use --lines 10000,100000 --reps 5 --plugin PATH)");
    }
  }
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    TSettings settings = ParseArguments(argc, argv);
    char pattern[] = "/tmp/varnex-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    settings.Folder = pattern;

    std::printf(
        "re-post of the demo company, %s to %s, median of %d runs, each in its own "
        "process\n\n",
        TDemoCompany::kFrom, TDemoCompany::kTo, settings.Repetitions);
    std::printf("%10s  %-22s %9s %9s %11s %9s  %s\n", "lines", "measurement", "rows", "seconds",
                "rows/s", "peak MB", "");
    for (const int64_t lines : settings.Lines) BenchSize(settings, lines);
    fs::remove_all(settings.Folder);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << kBenchName << ": " << error.what() << '\n';
    return 1;
  }
}
