// Re-post throughput and peak memory on demo companies, against a set-based insert as the floor
// and a replay of the job's own statements in one transaction.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/Commands.h"
#include "app/demo/TDemoCompany.h"
#include "app/run/RepostWindow.h"
#include "app/run/THeadlessFrontEnd.h"
#include "app/run/THostSetup.h"
#include "app/run/TPassWatcher.h"
#include "app/run/TPlugin.h"
#include "app/terminal/TextFormat.h"
#include "bench/BenchSupport.h"
#include "bench/SqliteReplay.h"
#include "bench/StatementTrace.h"
#include "host/Libqzl.h"
#include "host/QuotedStr.h"
#include "host/TfrmRadical.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

namespace {

namespace fs = std::filesystem;

// Times re-posts of demo databases and prints a table of medians. For each line count, BenchSize
// builds a database, re-posts it once so that later runs start alike, and records a statement
// trace when a replay is wanted. It then measures the chosen cases in rounds, each measurement in
// its own child process, and compares their medians with one another. The order matters: the trace
// must exist before a replay reads it, and the cases work on the same database file, except the
// floor, which changes a copy.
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
// Ends in "and ", like the insert's tail, because the date range is appended to it.
constexpr const char* kFloorDelete = "delete from JSKKCA where KCA001 = '43' and ";

// What a benchmark run measures: the passes alone, the whole run in the three ways the host can
// run it, the replay of its statements, the set-based floor.
const std::set<std::string> kAllCases{"passes", "whole", "nocache", "atomic", "replay", "floor"};

// Folder stays empty until main has made the scratch folder; the rest are the defaults that
// ParseArguments overrides.
struct TSettings {
  std::vector<int64_t> Lines{10000, 100000};
  int Repetitions = 5;
  std::string Plugin = VARNEX_PLUGIN_PATH;
  std::string Folder;
  std::set<std::string> Cases = kAllCases;
};

// How the host runs the job around StartPlug.
struct TRunMode {
  bool ReadCache = true;
  bool Atomic = false;   // one transaction, committed after the run (its time counted)
  std::string TraceSql;  // a file for the statement trace, when given
};

// One re-post through the plug-in and the real window, headless, of the given kinds. With one
// kind the pass's own time and rows count; with all, the whole run's.
TMeasurement Repost(const TSettings& settings, const std::string& db,
                    const std::vector<std::string>& kinds, const TRunMode& mode = {}) {
  TPlugin plugin(settings.Plugin);
  std::ostringstream messages;
  THeadlessFrontEnd frontEnd(messages);
  TPassWatcher::TSettings uncounted;
  // Only the written rows and the times are read from the watcher below.
  uncounted.CountDeleted = false;
  TPassWatcher progress(uncounted);
  frontEnd.SetProgress(&progress);
  THostSetup host(db, "bench", frontEnd);
  TkqDECoder& session = host.Session();
  session.SetReadCache(mode.ReadCache);
  if (!mode.TraceSql.empty()) host.TraceTo(mode.TraceSql);
  // Registers the action that fills and runs the window. It has to be in place, like the cache
  // setting and the trace, before StartPlug starts the job.
  frontEnd.SetWindowAction([&](TfrmRadical& form) {
    RunRepostWindow(form, TDemoCompany::kFrom, TDemoCompany::kTo, kinds);
    return 0;
  });
  const auto begun = std::chrono::steady_clock::now();
  // Begin is timed apart because it runs before the job, outside the times the watcher reports.
  if (mode.Atomic) session.Database().Begin();
  const double beginSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  plugin.StartPlug(0, kProgramId);

  TMeasurement result;
  // Success is judged by the last message the front end got, and this decides between commit and
  // rollback below.
  result.Ok = frontEnd.LastMessageId() == kMsgRunDone;
  double endSeconds = 0;
  if (mode.Atomic) {
    const auto ending = std::chrono::steady_clock::now();
    if (result.Ok) {
      session.Database().Commit();
    } else {
      // A run that did not finish must not leave half its rows for the next case, which uses the
      // same file.
      session.Database().Rollback();
    }
    endSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - ending).count();
  }
  if (!result.Ok) std::cerr << kBenchName << ": the run did not finish:\n" << messages.str();
  for (const TPassRecord& pass : progress.Passes()) result.Rows += pass.Written;
  // With one kind the first pass's time is taken, without the rest of the run; if no pass was
  // recorded, the whole run's time stands in.
  result.Seconds = kinds.size() == 1 && !progress.Passes().empty()
                       ? progress.Passes().front().Seconds
                       : progress.RunSeconds();
  // Adds the transaction's own cost, so that an atomic run pays for its commit; without Atomic the
  // two parts are next to nothing.
  result.Seconds += beginSeconds + endSeconds;
  result.Statements = session.Statements();
  result.FromMemory = session.AnsweredFromMemory();
  return result;
}

// The statements of a trace, run again in one transaction straight on SQLite, each skeleton
// compiled once and its literals bound: what the database needs at least for the job's own
// statements. With `databaseOnly` the statements that memory answered are left out.
TMeasurement Replay(const std::string& db, const std::string& trace, bool databaseOnly) {
  const TReplayResult replayed =
      ReplayOnSqlite(db, ReadStatementTrace(trace, databaseOnly ? TReplaySelection::ReachedDatabase
                                                                : TReplaySelection::IssuedByJob));
  TMeasurement result;
  result.Seconds = replayed.Seconds;
  result.Statements = replayed.Statements;
  result.Rows = replayed.Inserted;
  // Reached only when the replay returned. An exception passes up to InChild, which gives a
  // measurement that is not Ok.
  result.Ok = true;
  return result;
}

// Times the single insert alone: the old loan-out rows of the period are deleted before the clock
// starts, and the new ones are counted after it has been read. Both the delete and the insert are
// limited to the demo's period, the one by KCA005, the other by KAA003.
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
  // Counts by the user mark, so only rows written by the floor's insert are included.
  result.Rows =
      database->Open("select count(*) as N from JSKKCA where KCA901 = " + QuotedStr(kFloorUser))
          ->FieldByName("N")
          .AsInteger();
  result.Ok = true;
  return result;
}

// Rows per second, 10,000 rows in 0.5 s giving 20,000; 0 when no time was measured, to avoid
// dividing by zero.
double Rate(const TMeasurement& m) {
  return m.Seconds > 0 ? m.Rows / m.Seconds : 0;
}

// Prints one table row. The column widths must match those of the heading in main. A peak of 51200
// KB shows as 50.0, an unknown one as "-", and a failed measurement shows FAILED in place of its
// note.
void PrintRow(const std::string& lines, const std::string& what, const TMeasurement& m,
              const std::string& note) {
  std::printf("%10s  %-22s %9s %9s %11s %9s  %s\n", lines.c_str(), what.c_str(),
              GroupDigits(m.Rows).c_str(), Fixed(m.Seconds, 3).c_str(),
              GroupDigits(static_cast<int64_t>(Rate(m))).c_str(),
              m.PeakKb > 0 ? Fixed(m.PeakKb / 1024.0, 1).c_str() : "-",
              m.Ok ? note.c_str() : "FAILED");
}

// Measures one demo size from building the database to printing its rows. A failed build raises
// and ends the benchmark, while a failed case only marks its row.
void BenchSize(const TSettings& settings, int64_t lines) {
  const std::string db =
      (fs::path(settings.Folder) / ("demo-" + std::to_string(lines) + ".sqlite")).string();
  BuildDemoInChild(db, lines, kBenchName);
  // The first run replaces the demo's first-posted ledger; later runs all start from the same.
  InChild([&] { return Repost(settings, db, {"43", "44", "33"}); }, kBenchName);

  const std::vector<std::string> all{"43", "44", "33"};
  const std::string trace = db + ".trace.sql";
  if (settings.Cases.contains("replay")) {
    TRunMode traced;
    traced.TraceSql = trace;
    // Run for the trace file alone; its measurement is dropped, so the cost of tracing enters no
    // figure.
    InChild([&] { return Repost(settings, db, all, traced); }, kBenchName);
  }

  struct TCase {
    std::string Name;  // of the settings' cases
    // Both the printed title and the key of the medians, so it must be unique. The ratios below
    // look cases up by this exact text, and a title that no longer matches makes its ratio vanish
    // without an error.
    std::string What;
    std::function<TMeasurement()> Measure;
  };
  TRunMode noCache, atomic;
  noCache.ReadCache = false;
  atomic.Atomic = true;
  // The functions capture local variables by reference and are called only within this function.
  // Name groups several rows under one word of --cases, so "passes" selects three of them.
  const std::vector<TCase> cases{
      {"passes", "pass 43 loan-out", [&] { return Repost(settings, db, {"43"}); }},
      {"passes", "pass 44 return", [&] { return Repost(settings, db, {"44"}); }},
      {"passes", "pass 33 sales", [&] { return Repost(settings, db, {"33"}); }},
      {"whole", "whole run", [&] { return Repost(settings, db, all); }},
      {"nocache", "whole, no read cache", [&] { return Repost(settings, db, all, noCache); }},
      {"atomic", "whole, --atomic", [&] { return Repost(settings, db, all, atomic); }},
      {"replay", "replay, all statements", [&] { return Replay(db, trace, false); }},
      {"replay", "replay, to the database", [&] { return Replay(db, trace, true); }},
      {"floor", "floor: set-based 43",
       [&] {
         // The floor deletes and rewrites ledger rows, so it works on a copy and the other cases
         // keep their starting state. Copying falls outside the time that Floor takes.
         const std::string copy = db + ".floor";
         fs::copy_file(db, copy, fs::copy_options::overwrite_existing);
         const TMeasurement floor = Floor(copy);
         fs::remove(copy);
         return floor;
       }},
  };
  // Rounds of every case in turn, so a slow spell of the machine falls on all of them alike.
  std::vector<std::vector<TMeasurement>> runs(cases.size());
  for (int i = 0; i < settings.Repetitions; ++i) {
    for (size_t c = 0; c < cases.size(); ++c) {
      if (settings.Cases.contains(cases[c].Name))
        runs[c].push_back(InChild(cases[c].Measure, kBenchName));
    }
  }
  std::map<std::string, TMeasurement> medians;
  // A case that was not chosen has no runs and gets no entry, since Median needs at least one.
  for (size_t c = 0; c < cases.size(); ++c)
    if (!runs[c].empty()) medians[cases[c].What] = Median(runs[c]);
  const auto seconds = [&](const std::string& what) {
    const auto found = medians.find(what);
    // Zero stands for a case that was not measured, and ratio then gives an empty text.
    return found == medians.end() ? 0.0 : found->second.Seconds;
  };
  const auto ratio = [&](const std::string& what, const std::string& to) {
    // A whole run of 2 s and an atomic one of 3 s give "1.50x whole run".
    return seconds(to) > 0 && seconds(what) > 0 ? Fixed(seconds(what) / seconds(to), 2) + "x " + to
                                                : std::string();
  };
  // The pointer stays valid because the map is not changed after this.
  const TMeasurement* floor =
      medians.contains("floor: set-based 43") ? &medians["floor: set-based 43"] : nullptr;

  std::string label = GroupDigits(lines);
  for (const TCase& c : cases) {
    const auto found = medians.find(c.What);
    if (found == medians.end()) continue;
    const TMeasurement& m = found->second;
    std::string note;
    if (c.Name == "floor") {
      note = "insert ... select, one statement";
    } else if (c.Name == "replay") {
      note = Fixed(m.Rows > 0 ? double(m.Statements) / m.Rows : 0, 2) + " stmts/row";
    } else {
      std::vector<std::string> notes;
      // Compared per row because the cases write different numbers of rows: 2 s for 10,000 rows
      // against a floor of 0.1 s for 10,000 gives "20x floor/row".
      const double perRow = m.Rows > 0 ? m.Seconds / m.Rows : 0;
      if (floor != nullptr && floor->Rows > 0 && floor->Seconds > 0)
        notes.push_back(Fixed(perRow / (floor->Seconds / floor->Rows), 0) + "x floor/row");
      if (m.Rows > 0) {
        // With 10,000 rows, 30,000 statements and 12,000 of them answered from memory, this reads
        // "3.00 stmts, 1.80 to db /row".
        notes.push_back(Fixed(double(m.Statements) / m.Rows, 2) + " stmts, " +
                        Fixed(double(m.Statements - m.FromMemory) / m.Rows, 2) + " to db /row");
      }
      // Total times are compared only for cases that do the whole run's work, never for a single
      // pass.
      std::vector<std::string> against;
      if (c.Name == "atomic" || c.Name == "nocache") against.push_back("whole run");
      if (c.Name == "atomic") {
        against.push_back("replay, all statements");
        against.push_back("replay, to the database");
      }
      for (const std::string& to : against)
        if (const std::string r = ratio(c.What, to); !r.empty()) notes.push_back(r);
      for (const std::string& part : notes) note += (note.empty() ? "" : "; ") + part;
    }
    PrintRow(label, c.What, m, note);
    // The line count appears only on the first row printed for a size.
    label.clear();
  }
  // Removing a trace that was never written is no error. The database itself stays until main
  // removes the folder.
  fs::remove(trace);
}

TSettings ParseArguments(int argc, char** argv) {
  TSettings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves the loop's own index, so that the value is not read as an
    // option afterwards.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--lines") {
      settings.Lines = ParseCounts(value());
    } else if (arg == "--reps") {
      // At least one repetition, or there would be no run to take a median of.
      settings.Repetitions = std::max(1, std::stoi(value()));
    } else if (arg == "--plugin") {
      settings.Plugin = value();
    } else if (arg == "--cases") {
      // The given list replaces the default of all cases; a name given twice counts once.
      settings.Cases.clear();
      std::stringstream items(value());
      for (std::string item; std::getline(items, item, ',');) {
        if (!kAllCases.contains(item)) throw std::runtime_error("unknown case " + item);
        settings.Cases.insert(item);
      }
    } else {
      throw std::runtime_error("unknown argument " + arg +
                               " (use --lines 10000,100000 --reps 5 --plugin PATH "
                               "--cases passes,whole,nocache,atomic,replay,floor)");
    }
  }
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Arguments are checked before the folder is made, so a mistyped one leaves nothing on disk.
    TSettings settings = ParseArguments(argc, argv);
    settings.Folder = MakeScratchFolder("varnex-bench");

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
    // Errors in a measured case are caught in its child and show up as FAILED. What arrives here
    // is, for example, a wrong argument or a demo that could not be built.
    std::cerr << kBenchName << ": " << error.what() << '\n';
    return 1;
  }
}
