// `erphost history`: the runs kept in the history, newest first, or one run's report.
#include <algorithm>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/Commands.h"
#include "app/history/HistorySettings.h"
#include "app/history/HistoryTarget.h"
#include "app/history/RunHistory.h"
#include "app/run/TExitStatus.h"
#include "app/terminal/DisplayWidth.h"
#include "app/terminal/TextFormat.h"
#include "host/db/ServerTarget.h"

namespace {

using json = nlohmann::ordered_json;

// One line of the list, read from a kept report.
struct TListedRun {
  // Any of these stays empty when the report lacks the key or holds something other than a string
  // under it.
  std::string Id, File, Command, Database, Target, From, To, Started, Ended, Outcome;
  // Stays -1 when the report gives no integer exit status.
  int ExitStatus = -1;
  std::optional<int64_t> Rows;  // with RowsAre, when the run came to count any
  std::string RowsAre;          // "written", "to change" or "repaired"
  // Stays 0 unless the report has both a start and an end.
  double Seconds = 0;
};

// A null, a number or any other type becomes an empty string, so callers have one case to test for
// a value that is not there.
std::string Text(const json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

std::chrono::system_clock::time_point TimeOf(const std::string& utc) {
  std::tm parts{};
  std::istringstream in(utc);
  in >> std::get_time(&parts, "%Y-%m-%dT%H:%M:%S");
  double fraction = 0;
  // peek leaves the point in the stream, so .250 is read as 0.25 and not as 250.
  if (in.peek() == '.') in >> fraction;
  // timegm takes the fields as UTC; mktime would shift them by the local time zone.
  return std::chrono::system_clock::from_time_t(timegm(&parts)) +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(
             std::chrono::duration<double>(fraction));
}

// A missing key or a non-integer value adds nothing, and an element that is not an object sums to
// 0.
int64_t Sum(const json& object, std::initializer_list<const char*> keys) {
  int64_t sum = 0;
  for (const char* key : keys) {
    if (object.contains(key) && object[key].is_number_integer()) sum += object[key].get<int64_t>();
  }
  return sum;
}

// What the run did, in rows: a re-post what it wrote, a check what would change, a repair what
// it repaired (or, with --dry-run, what would change).
void CountRows(const json& report, TListedRun& run) {
  // The first section that fits decides, so a report with both a repair and a comparison counts as
  // repaired.
  if (report.contains("repair") && report["repair"].is_object()) {
    run.Rows = Sum(report["repair"], {"removed", "added", "changed"});
    run.RowsAre = "repaired";
  } else if (report.contains("comparison") && report["comparison"].is_array()) {
    // An empty comparison still sets Rows, to 0, while a report with empty passes leaves Rows
    // unset.
    int64_t rows = 0;
    for (const json& kind : report["comparison"])
      rows += Sum(kind, {"added", "removed", "changed"});
    run.Rows = rows;
    run.RowsAre = "to change";
  } else if ((run.Command == "repost" || run.Command == "launch") && report.contains("passes") &&
             report["passes"].is_array() && !report["passes"].empty()) {
    int64_t rows = 0;
    for (const json& pass : report["passes"]) rows += Sum(pass, {"written"});
    run.Rows = rows;
    run.RowsAre = "written";
  }
}

std::optional<TListedRun> ReadRun(const THistoryRun& kept, std::string& problem) {
  std::ifstream in(kept.Path);
  // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
  // test turns into a problem for the caller to print.
  json report = json::parse(in, nullptr, false);
  if (!in.is_open() || report.is_discarded() || !report.is_object()) {
    problem = kept.Path + " is not a run report";
    return std::nullopt;
  }
  TListedRun run;
  run.Id = kept.Id;
  run.File = kept.Path;
  // The default is a null json, not a string: value() with a string default would throw on a key
  // that is present but null.
  run.Command = Text(report.value("command", json()));
  run.Database = Text(report.value("database", json()));
  run.Target = Text(report.value("target", json()));
  run.From = Text(report.value("from", json()));
  run.To = Text(report.value("to", json()));
  run.Started = Text(report.value("started", json()));
  run.Ended = Text(report.value("ended", json()));
  run.Outcome = Text(report.value("outcome", json()));
  if (report.contains("exitStatus") && report["exitStatus"].is_number_integer()) {
    run.ExitStatus = report["exitStatus"].get<int>();
  }
  if (!run.Started.empty() && !run.Ended.empty()) {
    run.Seconds = std::chrono::duration<double>(TimeOf(run.Ended) - TimeOf(run.Started)).count();
  }
  // Comes after Command is filled in, because the rows written are counted for repost and launch
  // alone.
  CountRows(report, run);
  return run;
}

std::string LocalTime(const std::string& utc) {
  if (utc.empty()) return {};
  const std::time_t seconds = std::chrono::system_clock::to_time_t(TimeOf(utc));
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  // strftime returns the length it wrote, which bounds the string; the 19 characters of a
  // four-digit year fit the buffer.
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
}

std::string Range(const TListedRun& run) {
  return run.From.empty() && run.To.empty() ? std::string() : run.From + "-" + run.To;
}

// Empty when nothing was counted, which keeps such a run apart from one that counted 0 rows.
std::string RowsText(const TListedRun& run) {
  return run.Rows ? GroupDigits(*run.Rows) + " " + run.RowsAre : std::string();
}

void PrintTable(std::ostream& out, const std::vector<TListedRun>& runs) {
  std::vector<std::vector<std::string>> lines{
      {"ID", "WHEN", "COMMAND", "RANGE", "OUTCOME", "ROWS", "DURATION"}};
  for (const TListedRun& run : runs) {
    // The cells follow the order of the headings, one for each, since the widths below are sized
    // from the heading line. A duration under 10 seconds gets two decimals, a longer one gets one.
    lines.push_back({run.Id, LocalTime(run.Started), run.Command, Range(run), run.Outcome,
                     RowsText(run), Fixed(run.Seconds, run.Seconds < 10 ? 2 : 1) + " s"});
  }
  std::vector<size_t> widths(lines.front().size(), 0);
  for (const auto& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(line[i]));
  }
  for (const auto& line : lines) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      text += line[i];
      // Padding goes by display width, not bytes, so that text outside ASCII lines up. In a column
      // 7 wide, a cell of width 2 gets 7 - 2 + 2 = 7 blanks. The last column gets none, which
      // avoids trailing blanks.
      if (i + 1 < line.size()) text += std::string(widths[i] - DisplayWidth(line[i]) + 2, ' ');
    }
    out << text << '\n';
  }
}

// Quotes a field that holds a comma, a quote or a line break, and doubles the quotes inside: a"b,c
// becomes "a""b,c".
std::string CsvField(const std::string& value) {
  if (value.find_first_of(",\"\n\r") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

void PrintCsv(std::ostream& out, const std::vector<TListedRun>& runs) {
  out << "id,started,ended,command,database,target,from,to,outcome,exit_status,rows,rows_are,"
         "seconds\n";
  for (const TListedRun& run : runs) {
    out << run.Id << ',' << run.Started << ',' << run.Ended << ',' << CsvField(run.Command) << ','
        << CsvField(run.Database) << ',' << CsvField(run.Target) << ',' << run.From << ',' << run.To
        << ',' << CsvField(run.Outcome) << ',' << run.ExitStatus << ','
        << (run.Rows ? std::to_string(*run.Rows) : std::string()) << ',' << run.RowsAre << ','
        << Fixed(run.Seconds, 3) << '\n';
  }
}

void PrintJson(std::ostream& out, const std::vector<TListedRun>& runs) {
  json list = json::array();
  for (const TListedRun& run : runs) {
    const auto orNull = [](const std::string& text) { return text.empty() ? json() : json(text); };
    // Each inner pair starts with a string, so the library builds an object from the list;
    // ordered_json keeps the keys in the order written here.
    list.push_back({{"id", run.Id},
                    {"file", run.File},
                    {"command", run.Command},
                    {"database", orNull(run.Database)},
                    {"target", orNull(run.Target)},
                    {"from", orNull(run.From)},
                    {"to", orNull(run.To)},
                    {"started", run.Started},
                    {"ended", run.Ended},
                    {"seconds", run.Seconds},
                    {"outcome", run.Outcome},
                    {"exitStatus", run.ExitStatus},
                    {"rows", run.Rows ? json(*run.Rows) : json()},
                    {"rowsAre", orNull(run.RowsAre)}});
  }
  // Paths can hold bytes that are not UTF-8. The default handler would throw on them; this one
  // writes a replacement character.
  out << list.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

std::string Joined(const std::vector<std::string>& parts, const std::string& between) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : between) + part;
  return text;
}

// Accepts a full id or the start of one, and copies that report to stdout without parsing it.
int Show(const std::vector<THistoryRun>& runs, const std::string& id,
         const std::vector<std::string>& folders) {
  std::vector<const THistoryRun*> found;
  for (const THistoryRun& run : runs) {
    if (run.Id == id) {
      // An exact match replaces the prefix matches gathered so far, so 12 finds run 12 even when
      // 123 is also kept.
      found = {&run};
      break;
    }
    if (run.Id.starts_with(id)) found.push_back(&run);
  }
  if (found.empty()) {
    std::cerr << "erphost: no run " << id << " in the history (" << Joined(folders, ", ")
              << "); 'erphost history' lists the runs kept\n";
    return ExitFailed;
  }
  // An ambiguous prefix is refused and two of the matching ids are named, so the user can type
  // more of the one meant.
  if (found.size() > 1) {
    std::cerr << "erphost: " << found.size() << " runs have an id that starts with " << id << ": "
              << found.front()->Id << ", " << found[1]->Id << (found.size() > 2 ? ", ..." : "")
              << '\n';
    return ExitFailed;
  }
  std::ifstream in(found.front()->Path, std::ios::binary);
  if (!in) {
    std::cerr << "erphost: cannot read " << found.front()->Path << '\n';
    return ExitFailed;
  }
  std::cout << in.rdbuf() << std::flush;
  return ExitDone;
}

}  // namespace

// Warnings and the message for an empty history go to stderr, so stdout carries nothing but the
// list or the report.
int RunHistory(const TOptions& options) {
  const THistorySettings settings = HistorySettings();
  if (!settings.Problem.empty()) std::cerr << "erphost: warning: " << settings.Problem << '\n';
  const std::vector<std::string> folders = HistoryFoldersToRead(settings);
  std::vector<std::string> unreadable;
  const std::vector<THistoryRun> kept = ListRuns(folders, unreadable);
  for (const std::string& folder : unreadable) {
    std::cerr << "erphost: warning: cannot read the history " << folder << '\n';
  }
  // Returns before the database filter and the format are looked at, so neither affects a single
  // report.
  if (!options.Show.empty()) return Show(kept, options.Show, folders);

  // Built from the option through HistoryTarget, to be compared as text with the target kept in
  // each report. Without a database it stays empty and lets every readable run through.
  const std::string wanted =
      options.Db.empty() ? std::string() : HistoryTarget(ReadTarget(options.Db));
  std::vector<TListedRun> runs;
  for (const THistoryRun& run : kept) {
    std::string problem;
    const std::optional<TListedRun> read = ReadRun(run, problem);
    if (!read) {
      std::cerr << "erphost: warning: " << problem << '\n';
      // One unreadable report costs its own line, not the whole list.
      continue;
    }
    if (wanted.empty() || read->Target == wanted) runs.push_back(*read);
  }
  // An empty list still gives valid output to a program reading it: [] in JSON, the heading line
  // alone in CSV.
  if (options.Format == "json") {
    PrintJson(std::cout, runs);
  } else if (options.Format == "csv") {
    PrintCsv(std::cout, runs);
  } else if (runs.empty()) {
    std::cerr << "no runs kept" << (wanted.empty() ? "" : " on " + ShownTarget(options.Db))
              << " in the history (" << Joined(folders, ", ") << ")\n";
  } else {
    PrintTable(std::cout, runs);
  }
  // Flushed before the stream is tested, so that a failed write, such as on a full disk, shows in
  // the exit status.
  std::cout << std::flush;
  return std::cout ? ExitDone : ExitFailed;
}
