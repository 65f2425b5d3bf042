// Memory of the loan-out pass's main select on PostgreSQL at 100,000 and 1,000,000 lines (it must
// stay flat), and the time of a whole re-post of the demo company on PostgreSQL beside SQLite.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/demo/TDemoCompany.h"
#include "app/schema/Schema.h"
#include "app/terminal/TextFormat.h"
#include "bench/BenchSupport.h"
#include "host/QuotedStr.h"
#include "host/db/TDatabase.h"
#include "host/db/pg/PgConnInfo.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// Times and sizes PostgreSQL work in three benches that main runs in turn: a large select, many
// small lookups and a whole re-post. MainSelect first traces a small SQLite re-post to get the
// select text, which BenchMemory then runs at each line count. Each bench makes its own scratch
// database with the process id in its name, repeats its measurements and prints medians.
// ErphostLog has to be set before the first Erphost call, or the child's output goes to /dev/null.
// Failures that stop a bench travel as exceptions to main, which also stops a server it started.
constexpr const char* kBenchName = "varnex_pg_bench";

constexpr const char* kUsage =
    "usage: varnex_pg_bench [--server URI] [--lines 100000,1000000] [--repost-lines 100000] "
    "[--reps 3]\n"
    "Without --server it uses VARNEX_TEST_PG_URI, else starts scripts/pg-test-server.sh.";

// Loan-out slips of five lines each, dated over the demo's open months (61 days from 1 Nov),
// every column filled as a real slip fills it.
constexpr const char* kSlipsInsert =
    "insert into JSKKAA (KAA001, KAA002, KAA003, KAA004, KAA005, KAA006, KAA007, KAA008, KAA009, "
    "KAA010) select 'LO' || lpad(s::text, 9, '0'), 'C' || lpad((s % 400)::text, 4, '0'), "
    "to_char(date '2026-11-01' + (s % 61), 'YYYYMMDD'), 'D' || (10 + s % 3), 'S0' || (s % 9), "
    "'INV' || s, (s % 3)::text, 'NTD', 1, 'bench slip' from generate_series(1, $1) as s";
constexpr const char* kLinesInsert =
    "insert into JSKKAB (KAB001, KAB002, KAB003, KAB005, KAB006, KAB007, KAB008, KAB009, KAB010, "
    "KAB017, KAB018, KAB019, KAB023, KAB035) select 'LO' || lpad(((l - 1) / 5 + 1)::text, 9, "
    "'0'), lpad(((l - 1) % 5 + 1)::text, 3, '0'), 'EL-' || lpad((l % 480)::text, 4, '0'), "
    "'PCS', 'W0' || (1 + l % 4), 1 + l % 17, 10.25 + l % 91, (1 + l % 17) * (10.25 + l % 91), "
    "(1 + l % 17) * (10.25 + l % 91), '', '', '', 'T', 'B' || (l % 36) "
    "from generate_series(1, $1) as l";

struct TSettings {
  std::string Server;
  std::vector<int64_t> Lines{100000, 1000000};
  // 0 or less skips the re-post bench altogether.
  int64_t RepostLines = 100000;
  int Repetitions = 3;
};

// Where erphost's own output goes, so the figures stay readable.
std::string& ErphostLog() {
  // A function-local static that callers change through the returned reference; main points it
  // into the scratch folder.
  static std::string path = "/dev/null";
  return path;
}

// erphost in a child process: its wall time and peak memory.
TMeasurement Erphost(const std::vector<std::string>& arguments) {
  return RunProgram(VARNEX_ERPHOST, arguments, ErphostLog(), kBenchName);
}

double Megabytes(long kb) {
  return kb / 1024.0;
}

// A failed measurement still prints its figures, but FAILED takes the place of the note. Zero rows
// or a zero time show as a dash, not as a rate.
void PrintRow(const std::string& lines, const std::string& what, const TMeasurement& m,
              const std::string& note) {
  const double rate = m.Seconds > 0 ? m.Rows / m.Seconds : 0;
  std::printf("%10s  %-30s %10s %9s %11s %9s  %s\n", lines.c_str(), what.c_str(),
              m.Rows > 0 ? GroupDigits(m.Rows).c_str() : "-", Fixed(m.Seconds, 3).c_str(),
              rate > 0 ? GroupDigits(static_cast<int64_t>(rate)).c_str() : "-",
              Fixed(Megabytes(m.PeakKb), 1).c_str(), m.Ok ? note.c_str() : "FAILED");
  // Output to a pipe or file is block buffered, so without the flush a finished row could stay
  // unseen during the next long measurement.
  std::fflush(stdout);
}

// The statements of a re-post of the loan-out kind only, as traced by the session. The main
// select is the one the pass opens right after its delete.
std::string MainSelect(const std::string& folder) {
  // The trace comes from SQLite while the select is later run on PostgreSQL, so its text has to be
  // valid on both.
  const std::string db = (fs::path(folder) / "trace.sqlite").string();
  const std::string trace = (fs::path(folder) / "trace.sql").string();
  if (!Erphost({"init", "--db", db, "--demo", "--lines", "20"}).Ok ||
      !Erphost({"repost", "--quiet", "--db", db, "--from", TDemoCompany::kFrom, "--to",
                TDemoCompany::kTo, "--kinds", "43", "--trace-sql", trace})
           .Ok)
    throw std::runtime_error("erphost could not re-post a small demo company to trace it");
  std::ifstream in(trace);
  bool afterDelete = false;
  for (std::string line; std::getline(in, line);) {
    std::string_view text(line);
    // A line of only spaces makes find_first_not_of return npos; min clamps that to the length,
    // since removing more than the view holds is undefined.
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    // Tested before the flag is updated, so the line returned is the one after the delete and not
    // the delete itself. This relies on the trace keeping each statement on one line.
    if (afterDelete) return line;
    afterDelete = text.starts_with("delete");
  }
  throw std::runtime_error("no select after the pass's delete in " + trace);
}

// Fills the source tables with `lines` loan-out lines in two set-based statements.
void BuildLines(const std::string& target, int64_t lines) {
  auto database = OpenDatabase(target);
  // Rounds up so that a last, partly filled slip still has its header: 5 lines need 1 slip, 6
  // lines need (6 + 4) / 5 = 2.
  const std::string slips = std::to_string((lines + 4) / 5);
  const std::string count = std::to_string(lines);
  std::string insertSlips = kSlipsInsert, insertLines = kLinesInsert;
  // The count is written into the text because Execute gets no parameters here. Each template
  // holds $1 exactly once, and only digits made by to_string go in.
  insertSlips.replace(insertSlips.find("$1"), 2, slips);
  insertLines.replace(insertLines.find("$1"), 2, count);
  database->Execute(insertSlips);
  database->Execute(insertLines);
  // Freshly loaded tables may have no planner statistics yet; analyze gathers them so that the
  // plan suits the real row counts.
  database->Execute("analyze");
}

// Reads the main select as the pass does: record count, then every field of every row.
TMeasurement ReadThroughDataSet(const std::string& target, const std::string& select) {
  auto database = OpenDatabase(target);
  // The clock starts after connecting, so the time covers the select, the count and the reading,
  // but not the connection.
  const auto started = TClock::now();
  auto rows = database->Open(select);
  TMeasurement result;
  const int64_t expected = rows->RecordCount();
  size_t characters = 0;
  for (; !rows->Eof(); rows->Next()) {
    // Adding up the text lengths makes every field get fetched and converted, and gives the check
    // below something to test.
    for (int i = 0; i < rows->FieldCount(); ++i) characters += TField(*rows, i).AsString().size();
    ++result.Rows;
  }
  result.Seconds = std::chrono::duration<double>(TClock::now() - started).count();
  // The rows walked must match the count announced before the loop, so a stream that ends early is
  // reported as failed. An empty result fails too.
  result.Ok = result.Rows == expected && characters > 0;
  return result;
}

// The same select fetched whole in one result, as a client does without streaming.
TMeasurement ReadWhole(const std::string& target, const std::string& select) {
  // The deleter closes the connection on every way out, including the throw below. The result is
  // declared later and is therefore cleared first.
  std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(target.c_str()), PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK)
    throw std::runtime_error("cannot connect to " + ShownTarget(target));
  const auto started = TClock::now();
  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), select.c_str()),
                                                       PQclear);
  TMeasurement measured;
  // A failed query returns here, before Rows, Seconds or Ok are set.
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) return measured;
  // Counting is enough: PQexec has already brought the whole result into client memory, so the
  // peak does not depend on reading the fields.
  measured.Rows = PQntuples(result.get());
  measured.Seconds = std::chrono::duration<double>(TClock::now() - started).count();
  measured.Ok = true;
  return measured;
}

// Gives the memory of a client that holds a connection and a single row, the base against which
// the two large reads are compared.
TMeasurement ConnectOnly(const std::string& target) {
  auto database = OpenDatabase(target);
  TMeasurement result;
  result.Ok = !database->Open("select 1 as ONE")->IsEmpty();
  return result;
}

// Makes the codes EL-0000 to EL-0479, the same 480 that ItemCode cycles through, so each lookup
// has a row to find. A change to one range needs the same change in the other.
constexpr const char* kItemsInsert =
    "insert into QZLDEA (DEA001, DEA003, DEA022, DEA056) select 'EL-' || lpad(i::text, 4, '0'), "
    "'PCS', 10.5 + i, (1 + i % 4)::text from generate_series(0, 479) as i";
// A lookup by item code, as the passes make several of per line: one text, another value.
constexpr const char* kItemLookup = "select DEA003, DEA056 from QZLDEA where DEA001=";
// With 480 codes, each one comes up 41 or 42 times in a run.
constexpr int kLookups = 20000;

// Wraps around after 480 codes: 485 gives EL-0005.
std::string ItemCode(int i) {
  char code[16];
  std::snprintf(code, sizeof code, "EL-%04d", i % 480);
  return code;
}

// Counts a lookup only when its DEA003 has text, so Ok means that all 20,000 found a filled row.
TMeasurement LookupsThroughDataSets(const std::string& target) {
  auto database = OpenDatabase(target);
  TMeasurement result;
  const auto started = TClock::now();
  for (int i = 0; i < kLookups; ++i) {
    auto row = database->Open(kItemLookup + QuotedStr(ItemCode(i)));
    result.Rows += row->FieldByName("DEA003").AsString().empty() ? 0 : 1;
  }
  result.Seconds = std::chrono::duration<double>(TClock::now() - started).count();
  result.Ok = result.Rows == kLookups;
  return result;
}

// Sends the same texts as LookupsThroughDataSets, but straight through libpq, where PQexec has the
// server parse and plan each one anew.
TMeasurement LookupsAsPlainText(const std::string& target) {
  std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(target.c_str()), PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK)
    throw std::runtime_error("cannot connect to " + ShownTarget(target));
  TMeasurement result;
  const auto started = TClock::now();
  for (int i = 0; i < kLookups; ++i) {
    const std::string sql = kItemLookup + QuotedStr(ItemCode(i));
    std::unique_ptr<PGresult, decltype(&PQclear)> row(PQexec(connection.get(), sql.c_str()),
                                                      PQclear);
    // PQntuples is 0 for a failed query, so an error needs no check of its own here: the total
    // falls short of kLookups and Ok turns false.
    result.Rows += PQntuples(row.get());
  }
  result.Seconds = std::chrono::duration<double>(TClock::now() - started).count();
  result.Ok = result.Rows == kLookups;
  return result;
}

// A scratch database on the server with the suite's tables.
class TBenchDatabase : public TServerScratchDatabase {
 public:
  // The base class comes first, as Target() must name an existing database before the tables can
  // be created in it.
  TBenchDatabase(const std::string& server, const std::string& name)
      : TServerScratchDatabase(server, name, kBenchName) {
    CreateSuiteTables(*OpenDatabase(Target()));
  }
};

void BenchLookups(const TSettings& settings) {
  TBenchDatabase db(settings.Server, "varnex_bench_lookups_" + std::to_string(getpid()));
  OpenDatabase(db.Target())->Execute(kItemsInsert);
  std::vector<TMeasurement> backend, plain;
  // The two ways take turns within each round, so a slow spell of the server tends to touch both
  // and distorts the ratio less.
  for (int i = 0; i < settings.Repetitions; ++i) {
    backend.push_back(InChild([&] { return LookupsThroughDataSets(db.Target()); }, kBenchName));
    plain.push_back(InChild([&] { return LookupsAsPlainText(db.Target()); }, kBenchName));
  }
  const TMeasurement viaBackend = Median(backend), viaText = Median(plain);
  // Seconds per run to microseconds per lookup: 0.5 s / 20,000 x 1,000,000 = 25 us.
  const auto micros = [](const TMeasurement& m) { return m.Seconds / kLookups * 1e6; };
  std::printf("%s lookups by item code, each text with its own value, median of %d runs:\n\n",
              GroupDigits(kLookups).c_str(), settings.Repetitions);
  std::printf("  through the data set (literals lifted, prepared once): %s us each\n",
              Fixed(micros(viaBackend), 1).c_str());
  std::printf("  the same texts sent as they are (PQexec):             %s us each\n",
              Fixed(micros(viaText), 1).c_str());
  std::printf("  ratio: %s%s\n\n", Fixed(micros(viaBackend) / micros(viaText), 2).c_str(),
              viaBackend.Ok && viaText.Ok ? "" : "  FAILED");
  std::fflush(stdout);
}

void BenchMemory(const TSettings& settings, const std::string& select) {
  std::printf("main select of the loan-out pass through the data set, median of %d runs:\n%s\n\n",
              settings.Repetitions, select.c_str());
  std::printf("%10s  %-30s %10s %9s %11s %9s\n", "lines", "measurement", "rows", "seconds",
              "rows/s", "peak MB");
  std::vector<long> streamedPeaks;
  for (int64_t lines : settings.Lines) {
    // Declared inside the loop, so each size starts from new tables and no lines of the previous
    // size are counted in.
    TBenchDatabase db(settings.Server,
                      "varnex_bench_" + std::to_string(getpid()) + "_" + std::to_string(lines));
    const auto building = TClock::now();
    BuildLines(db.Target(), lines);
    const double built = std::chrono::duration<double>(TClock::now() - building).count();
    std::vector<TMeasurement> streamed, whole, baseline;
    for (int i = 0; i < settings.Repetitions; ++i) {
      baseline.push_back(InChild([&] { return ConnectOnly(db.Target()); }, kBenchName));
      streamed.push_back(
          InChild([&] { return ReadThroughDataSet(db.Target(), select); }, kBenchName));
      whole.push_back(InChild([&] { return ReadWhole(db.Target(), select); }, kBenchName));
    }
    const std::string label = GroupDigits(lines);
    PrintRow(label, "connect and one row", Median(baseline), "the fixed cost");
    PrintRow("", "data set (streamed)", Median(streamed), "");
    PrintRow("", "whole result, for contrast", Median(whole), "one PQexec, not used");
    std::printf("%10s  (built in %s s)\n", "", Fixed(built, 1).c_str());
    streamedPeaks.push_back(Median(streamed).PeakKb);
  }
  // A ratio needs at least two sizes. It divides the last peak by the first in the order given to
  // --lines: 15,300 KB over 15,000 KB prints 1.02, and a value near 1 means flat memory.
  if (streamedPeaks.size() >= 2 && streamedPeaks.front() > 0)
    std::printf(
        "\ndata set peak at %s lines / at %s lines: %s\n\n",
        GroupDigits(settings.Lines.back()).c_str(), GroupDigits(settings.Lines.front()).c_str(),
        Fixed(static_cast<double>(streamedPeaks.back()) / streamedPeaks.front(), 2).c_str());
}

TMeasurement RepostOnce(const std::string& target) {
  return Erphost({"repost", "--quiet", "--db", target, "--from", TDemoCompany::kFrom, "--to",
                  TDemoCompany::kTo, "--user", "bench"});
}

// Expects a target that init can fill with the demo company, and throws if that fails. One extra
// re-post runs before the measured ones and its time is dropped.
std::vector<TMeasurement> Reposts(const TSettings& settings, const std::string& target) {
  if (!Erphost({"init", "--db", target, "--demo", "--lines", std::to_string(settings.RepostLines)})
           .Ok)
    throw std::runtime_error("erphost init failed for " + ShownTarget(target));
  // The first run replaces the demo's first-posted ledger; the later ones start alike.
  RepostOnce(target);
  std::vector<TMeasurement> runs;
  for (int i = 0; i < settings.Repetitions; ++i) runs.push_back(RepostOnce(target));
  return runs;
}

void BenchRepost(const TSettings& settings, const std::string& folder) {
  std::printf(
      "whole re-post (43, 44, 33) of the demo company with %s loan-out lines, erphost "
      "repost, median of %d runs:\n\n",
      GroupDigits(settings.RepostLines).c_str(), settings.Repetitions);
  std::printf("%10s  %-30s %10s %9s %11s %9s\n", "lines", "database", "", "seconds", "", "peak MB");
  const std::string sqlite = (fs::path(folder) / "repost.sqlite").string();
  // All SQLite runs end before the PostgreSQL database is created, so the two never compete for
  // the machine.
  TMeasurement onSqlite = Median(Reposts(settings, sqlite));
  TBenchDatabase db(settings.Server, "varnex_bench_repost_" + std::to_string(getpid()));
  TMeasurement onPostgres = Median(Reposts(settings, db.Target()));
  const std::string label = GroupDigits(settings.RepostLines);
  PrintRow(label, "SQLite (file)", onSqlite, "");
  PrintRow(
      "", "PostgreSQL (unix socket)", onPostgres,
      onSqlite.Seconds > 0 ? Fixed(onPostgres.Seconds / onSqlite.Seconds, 2) + "x SQLite" : "");
}

// Returns what the command writes to standard output, without trailing newlines and spaces, so the
// start script's answer can be used directly as the server URI. A non-zero exit status throws.
std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  char buffer[512];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  if (pclose(pipe) != 0) throw std::runtime_error(command + " failed");
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

TSettings ParseArguments(int argc, char** argv) {
  TSettings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i on to the value it returns, so the loop continues with the next option. A missing
    // value throws with the usage text.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value\n" + kUsage);
      return argv[++i];
    };
    if (arg == "--server") {
      settings.Server = value();
    } else if (arg == "--lines") {
      settings.Lines = ParseCounts(value());
    } else if (arg == "--repost-lines") {
      settings.RepostLines = std::stoll(value());
    } else if (arg == "--reps") {
      // At least one run, so that Median never gets an empty list: --reps 0 counts as 1.
      settings.Repetitions = std::max(1, std::stoi(value()));
    } else {
      throw std::runtime_error("unknown argument " + arg + "\n" + kUsage);
    }
  }
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  // Lives outside the try block so that the handler can still stop the server. It stays empty when
  // the server was given by argument or environment, and such a server is left running.
  std::string startedServer;
  try {
    TSettings settings = ParseArguments(argc, argv);
    const std::string script = std::string(VARNEX_SOURCE_DIR) + "/scripts/pg-test-server.sh";
    if (settings.Server.empty()) {
      const char* uri = std::getenv("VARNEX_TEST_PG_URI");
      // A variable that is set but empty counts as not set.
      if (uri != nullptr && *uri != '\0') {
        settings.Server = uri;
      } else {
        startedServer = Run(script + " start");
        settings.Server = startedServer;
      }
    }
    const std::string folder = MakeScratchFolder("varnex-pg-bench");
    // Must come before MainSelect, which makes the first Erphost calls.
    ErphostLog() = (fs::path(folder) / "erphost.log").string();
    std::printf("PostgreSQL server %s\n\n", ShownTarget(settings.Server).c_str());
    BenchMemory(settings, MainSelect(folder));
    BenchLookups(settings);
    if (settings.RepostLines > 0) BenchRepost(settings, folder);
    fs::remove_all(folder);
    if (!startedServer.empty()) Run(script + " stop '" + startedServer + "'");
    return 0;
  } catch (const std::exception& error) {
    std::cerr << kBenchName << ": " << error.what() << '\n';
    if (!startedServer.empty()) {
      const std::string script = std::string(VARNEX_SOURCE_DIR) + "/scripts/pg-test-server.sh";
      // Uses std::system because Run throws on failure, and an exception leaving this handler
      // would end the program before it returns 1.
      if (std::system((script + " stop '" + startedServer + "'").c_str()) != 0) {
        std::cerr << kBenchName << ": the server it started did not stop: " << startedServer
                  << '\n';
      }
    }
    return 1;
  }
}
