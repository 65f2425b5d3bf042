// erphost repair beside the re-post and the check it stands between, on a demo company with a
// few ledger rows wrong: seconds, the time the ledger's lock was held, dead rows on PostgreSQL.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/demo/TDemoCompany.h"
#include "app/terminal/TextFormat.h"
#include "bench/BenchSupport.h"
#include "host/db/TDatabase.h"
#include "host/db/pg/PgConnInfo.h"
#include "platform/TDataSet.h"

namespace {

namespace fs = std::filesystem;

// Spoils a known share of a posted ledger, then times repair, re-post and check on it over several
// rounds. TBench::Run builds the demo company once, keeps a right and a damaged copy of the ledger
// as tables, and puts one of them back before the commands that need a known start. A round
// gathers in TRound: times from the child processes, lock time and written rows from repair's JSON
// report, dead rows from PostgreSQL's statistics. Print reduces the rounds to medians. main does
// this for a SQLite file and, if a server is given, again for a scratch database there.
constexpr const char* kBenchName = "repair_vs_repost";
constexpr const char* kUsage =
    "usage: repair_vs_repost [--lines N] [--reps N] [--every N] [--server URI]\n"
    "  --lines   loan-out lines of the demo company (default 100000)\n"
    "  --reps    rounds of every command; the medians are printed (default 3)\n"
    "  --every   one ledger row of the range in N is made wrong: of 3 N rows in key order one is\n"
    "            changed, one deleted and one duplicated (default 1000: 0.1 %)\n"
    "  --server  a PostgreSQL server to bench as well (default VARNEX_TEST_PG_URI; none: SQLite\n"
    "            only)\n";

// Dates are eight-digit texts, so comparing them as text follows the calendar; both ends are
// included. The range should agree with the TDemoCompany dates that RangeOf passes to erphost,
// since the rows to spoil are picked by this one and repaired by that one.
constexpr const char* kRange = "KCA005 >= '20261101' and KCA005 <= '20261231'";

struct TSettings {
  int64_t Lines = 100000;
  int Repetitions = 3;
  // Used three times over by Run: 1000 gives a period of 3000 rows, with one row changed, one
  // deleted and one duplicated in each.
  int64_t Every = 1000;
  std::string Server;
};

// okStatuses lists the exit statuses that count as success; a command expected to end with another
// status than 0 has to name it.
TMeasurement Erphost(const std::vector<std::string>& arguments, const std::string& log,
                     const std::vector<int>& okStatuses = {0}) {
  return RunProgram(VARNEX_ERPHOST, arguments, log, kBenchName, okStatuses);
}

std::vector<std::string> RangeOf(const std::string& command, const std::string& db) {
  return {command, "--db", db, "--quiet", "--from", TDemoCompany::kFrom, "--to", TDemoCompany::kTo};
}

// `sql` selects one value named V.
std::string Scalar(TDatabase& database, const std::string& sql) {
  return database.Open(sql)->FieldByName("V").AsString();
}

// The ledger rows of the range numbered in key order; those whose number leaves `rest` divided
// by `period` are chosen.
std::string Chosen(const std::string& id, int64_t period, int rest) {
  // The rows are numbered anew whenever a statement runs, which matters on PostgreSQL, where an
  // update moves a row to another ctid. With period 3000, rest 0 picks rows 3000, 6000 and so on,
  // and rest 1 picks 1, 3001 and so on. After the delete the numbers close up, so the row then
  // numbered 2 was number 3 before.
  return id + " in (select id from (select " + id +
         " as id, row_number() over (order by KCA001, KCA002, KCA003, KCA043) as n from JSKKCA "
         "where " +
         kRange + ") t where n % " + std::to_string(period) + " = " + std::to_string(rest) + ")";
}

struct TRound {
  // The first three start from the damaged ledger, the two Right ones from the right ledger.
  TMeasurement Repair, Repost, Check, RightRepair, RightCheck;
  double LockSeconds = 0;
  int64_t Written = 0;  // removed + added + changed
  // -1 means not counted, as on SQLite; Print then leaves out the line on dead rows.
  int64_t RepairDead = -1, RepostDead = -1;
};

// Sorts its own copy. For an even count it takes the upper of the two middle values, so 1, 2, 3, 4
// give 3; no values give 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

class TBench {
 public:
  TBench(std::string db, bool server, const TSettings& settings, std::string folder)
      : FDb(std::move(db)), FServer(server), FSettings(settings), FFolder(std::move(folder)) {
    // Built from the member because the parameter has been moved from by now.
    FLog = FFolder + "/erphost.log";
    FReport = FFolder + "/repair.json";
  }

  std::vector<TRound> Run() {
    if (!Erphost({"init", "--db", FDb, "--demo", "--lines", std::to_string(FSettings.Lines)}, FLog)
             .Ok)
      throw std::runtime_error("erphost init failed");
    // The right ledger is thereby defined as what a re-post writes, not as what init first posted.
    if (!Erphost(RangeOf("repost", FDb), FLog).Ok) throw std::runtime_error("repost failed");
    {
      // The connection is confined to this block, so it is closed before erphost opens the same
      // database in the rounds.
      const auto database = OpenDatabase(FDb);
      database->Execute("create table varnex_right as select * from JSKKCA");
      // The row's physical address, needed because copies of a row made below are equal in all
      // their columns.
      const std::string id = FServer ? "ctid" : "rowid";
      database->Execute("update JSKKCA set KCA020 = '0' where " +
                        Chosen(id, 3 * FSettings.Every, 0));
      database->Execute("delete from JSKKCA where " + Chosen(id, 3 * FSettings.Every, 1));
      database->Execute("insert into JSKKCA select * from JSKKCA where " +
                        Chosen(id, 3 * FSettings.Every, 2));
      // Saved once, so that each round repairs the same damage.
      database->Execute("create table varnex_damaged as select * from JSKKCA");
      FRangeRows = std::stoll(
          Scalar(*database, std::string("select count(*) as V from varnex_right where ") + kRange));
    }
    std::vector<TRound> rounds;
    for (int i = 0; i < FSettings.Repetitions; ++i) {
      TRound round;
      Restore("varnex_damaged");
      // The report goes to the same file in each round, so ReadReport has to run before the next
      // round. The repair of the right ledger below is given no report and leaves the file alone.
      round.Repair = Erphost(With(RangeOf("repair", FDb), {"--report", FReport}), FLog);
      // Must be read before the next Restore, which vacuums the ledger and sets a new starting
      // count.
      round.RepairDead = DeadRows();
      ReadReport(round);
      Restore("varnex_damaged");
      round.Repost = Erphost(RangeOf("repost", FDb), FLog);
      round.RepostDead = DeadRows();
      Restore("varnex_damaged");
      // On the damaged ledger exit status 3 is the expected outcome and 0 is not accepted, so a
      // check that ended normally without noticing the damage would count as failed.
      round.Check = Erphost(RangeOf("check", FDb), FLog, {3});
      Restore("varnex_right");
      round.RightRepair = Erphost(RangeOf("repair", FDb), FLog);
      // No Restore in between: this relies on the repair before it having left a right ledger as
      // it was. Only status 0 is accepted here.
      round.RightCheck = Erphost(RangeOf("check", FDb), FLog);
      rounds.push_back(round);
    }
    return rounds;
  }

  // Zero until Run has counted the rows, so Run has to come first.
  int64_t RangeRows() const { return FRangeRows; }

 private:
  static std::vector<std::string> With(std::vector<std::string> args,
                                       const std::vector<std::string>& extra) {
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  // The ledger as it was; on PostgreSQL vacuumed, and the dead rows counted from here.
  void Restore(const std::string& table) {
    {
      // The session ends with this block, since its counts of deleted and inserted rows must reach
      // the statistics before they are read below.
      const auto database = OpenDatabase(FDb);
      database->Execute("delete from JSKKCA");
      database->Execute("insert into JSKKCA select * from " + table);
    }
    if (!FServer) return;
    // Counted once the restoring session's figures have reached the statistics.
    StableDeadRows();
    // Emptying and refilling the table leaves a dead row for each row deleted, which would drown
    // those of the command to be measured. VACUUM cannot run inside a transaction block, so it is
    // sent on its own.
    OpenDatabase(FDb)->Execute("vacuum analyze JSKKCA");
    FDeadBefore = StableDeadRows();
  }

  // The ledger's dead rows once two reads a quarter second apart agree: an ended session's
  // counts reach the statistics shortly after it ends.
  int64_t StableDeadRows() {
    const auto database = OpenDatabase(FDb);
    // No real count is -1, so the first read never matches and at least two reads are made.
    int64_t dead = -1;
    // Gives up after 40 reads, about ten seconds, and returns the last figure even if it was still
    // moving.
    for (int tries = 0; tries < 40; ++tries) {
      // Drops the statistics this session may have cached, so that the next read sees new figures.
      database->Open("select pg_stat_clear_snapshot()");
      const int64_t now = std::stoll(Scalar(*database,
                                            "select n_dead_tup as V from pg_stat_user_tables "
                                            "where relname = 'jskkca' and schemaname = 'public'"));
      if (now == dead) break;
      dead = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return dead;
  }

  // The dead rows the last command left in the ledger.
  int64_t DeadRows() { return FServer ? StableDeadRows() - FDeadBefore : -1; }

  // A missing file or a missing key throws and ends the bench, so no zeros slip into the medians.
  void ReadReport(TRound& round) {
    std::ifstream in(FReport);
    const nlohmann::json report = nlohmann::json::parse(in);
    const nlohmann::json& repair = report.at("repair");
    round.LockSeconds = repair.at("lockSeconds").get<double>();
    round.Written = repair.at("removed").get<int64_t>() + repair.at("added").get<int64_t>() +
                    repair.at("changed").get<int64_t>();
  }

  std::string FDb;
  // Chooses between ctid and rowid, and whether dead rows are counted and the ledger is vacuumed.
  bool FServer;
  TSettings FSettings;
  std::string FFolder, FLog, FReport;
  int64_t FRangeRows = 0;
  int64_t FDeadBefore = 0;
};

void PrintRow(const std::string& database, const std::string& what, double seconds,
              const std::string& note) {
  std::printf("%-11s %-36s %9s  %s\n", database.c_str(), what.c_str(), Fixed(seconds, 3).c_str(),
              note.c_str());
  std::fflush(stdout);
}

void Print(const std::string& label, const std::vector<TRound>& rounds, int64_t rangeRows) {
  // Takes a pointer to one of TRound's measurements and picks the median run of that command over
  // all rounds.
  const auto median = [&](TMeasurement TRound::*field) {
    std::vector<TMeasurement> runs;
    for (const TRound& round : rounds) runs.push_back(round.*field);
    return Median(runs);
  };
  const auto values = [&](auto pick) {
    std::vector<double> all;
    for (const TRound& round : rounds) all.push_back(static_cast<double>(pick(round)));
    return Median(all);
  };
  const TMeasurement repair = median(&TRound::Repair), repost = median(&TRound::Repost),
                     check = median(&TRound::Check), rightRepair = median(&TRound::RightRepair),
                     rightCheck = median(&TRound::RightCheck);
  const double lock = values([](const TRound& r) { return r.LockSeconds; });
  const double written = values([](const TRound& r) { return r.Written; });
  // One failed command marks the whole block, on its first row, because the rows below are ratios
  // to one another.
  const bool ok = repair.Ok && repost.Ok && check.Ok && rightRepair.Ok && rightCheck.Ok;
  const auto ratio = [](double a, double b) { return b > 0 ? Fixed(a / b, 3) : std::string("-"); };
  PrintRow(label, "repost (default)", repost.Seconds, ok ? "" : "A RUN FAILED");
  PrintRow("", "check, wrong ledger", check.Seconds, "");
  PrintRow("", "repair, wrong ledger", repair.Seconds,
           ratio(repair.Seconds, check.Seconds) + "x the check; wrote " +
               GroupDigits(static_cast<int64_t>(written)) + " of " + GroupDigits(rangeRows) +
               " rows");
  // A lock held for 0.05 s beside a re-post of 10 s reads 0.500 %. The tiny lower bound keeps a
  // re-post time of zero from dividing by zero.
  PrintRow("", "  its lock held", lock,
           Fixed(100 * lock / std::max(repost.Seconds, 1e-9), 3) + " % of the repost");
  PrintRow("", "check, right ledger", rightCheck.Seconds, "");
  PrintRow("", "repair, right ledger", rightRepair.Seconds,
           ratio(rightRepair.Seconds, rightCheck.Seconds) + "x the check; wrote nothing");
  // front() needs at least one round, which the lower limit on --reps in main ensures.
  if (rounds.front().RepairDead >= 0) {
    std::printf("%-11s dead rows after: repair %s, repost %s (pg_stat_user_tables.n_dead_tup)\n",
                "", GroupDigits(static_cast<int64_t>(values([](const TRound& r) {
                      return r.RepairDead;
                    }))).c_str(),
                GroupDigits(static_cast<int64_t>(values([](const TRound& r) {
                  return r.RepostDead;
                }))).c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    TSettings settings;
    // Only a default: --server replaces it, and an empty value leaves PostgreSQL out.
    if (const char* uri = std::getenv("VARNEX_TEST_PG_URI")) settings.Server = uri;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      // Checked before the name is looked at, since each option takes a value; a lone unknown word
      // is therefore reported as lacking one.
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value\n" + kUsage);
      const std::string value = argv[++i];
      if (arg == "--lines") {
        settings.Lines = std::stoll(value);
      } else if (arg == "--reps") {
        settings.Repetitions = std::max(1, std::stoi(value));
      } else if (arg == "--every") {
        // Smaller values become 3, which keeps the period in Chosen at 9 rows or more.
        settings.Every = std::max<int64_t>(3, std::stoll(value));
      } else if (arg == "--server") {
        settings.Server = value;
      } else {
        throw std::runtime_error("unknown argument " + arg + "\n" + kUsage);
      }
    }
    const std::string folder = MakeScratchFolder("varnex-repair-bench");
    std::printf(
        "demo company with %s loan-out lines, one ledger row of the range in %s wrong, medians "
        "of %d rounds, side by side\n\n",
        GroupDigits(settings.Lines).c_str(), GroupDigits(settings.Every).c_str(),
        settings.Repetitions);
    std::printf("%-11s %-36s %9s\n", "database", "command", "seconds");
    {
      TBench bench((fs::path(folder) / "repair.sqlite").string(), false, settings, folder);
      const std::vector<TRound> rounds = bench.Run();
      Print("SQLite", rounds, bench.RangeRows());
    }
    if (!settings.Server.empty()) {
      // Declared before the bench that uses it, so the scratch database outlives the bench.
      const TServerScratchDatabase database(
          settings.Server, "varnex_bench_repair_" + std::to_string(getpid()), kBenchName);
      TBench bench(database.Target(), true, settings, folder);
      const std::vector<TRound> rounds = bench.Run();
      Print("PostgreSQL", rounds, bench.RangeRows());
    }
    fs::remove_all(folder);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << kBenchName << ": " << error.what() << '\n';
    return 1;
  }
}
