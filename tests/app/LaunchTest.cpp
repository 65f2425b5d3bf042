// `erphost launch` on every backend: its dates checked before the job runs, and an exit status
// for each outcome.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "host/db/TDatabase.h"
#include "tests/app/TErphostRun.h"
#include "tests/support/TBackendName.h"
#include "tests/support/TTestDatabase.h"

namespace {

class LaunchTest : public TErphostRun, public testing::WithParamInterface<TBackend> {};

TEST_P(LaunchTest, BadDatesDeleteNothingAndEachOutcomeHasItsStatus) {
  TTestDatabase server(GetParam());
  const std::string db = server.Target();
  InitDemo(50, db);
  // A ledger row beyond any range a run is given: a date that is no day must not reach it.
  const auto database = OpenDatabase(db, TOpenMode::MustExist);
  for (const char* kind : {"43", "44", "33"}) {
    database->Execute(std::string("insert into JSKKCA (KCA001, KCA002, KCA003, KCA005) values ('") +
                      kind + "', 'Y27', '001', '20270105')");
  }
  const auto ledger = Ledger(db);
  const struct {
    const char* Reason;
    std::string Caller, Start, End;
    int Status;
    const char* Says;
    // The report's: a start-up that ran nothing is told apart from a finished run.
    const char* Outcome;
  } cases[] = {
      {"letters as the end", "QZLUB04", "20261101", "zzz", 64,
       "--param _ParamValue3 'zzz' is not a date YYYYMMDD or YYYY-MM-DD", "usage"},
      {"month 13", "QZLUB04", "20261301", "20261231", 64, "_ParamValue2 '20261301' is not a date",
       "usage"},
      {"separators", "QZLUB04", "20261101", "2026/12/31", 64, "is not a date YYYYMMDD", "usage"},
      {"a trailing blank", "QZLUB04", "20261101", "20261231 ", 64, "is not a date YYYYMMDD",
       "usage"},
      {"no such day in ISO", "QZLUB04", "2026-11-31", "20261231", 64,
       "_ParamValue2 '2026-11-31' is not a date: November has 30 days", "usage"},
      {"ISO dates out of order", "QZLUB04", "2026-12-31", "2026-11-01", 64,
       "_ParamValue2 20261231 is after _ParamValue3 20261101", "usage"},
      {"start after end", "QZLUB04", "20261231", "20261101", 64,
       "_ParamValue2 20261231 is after _ParamValue3 20261101", "usage"},
      {"no start date", "QZLUB04", "", "20261231", 2, "[203031003]", "refused"},
      {"inside the closed months", "QZLUB04", "20261001", "20261231", 2, "[263011000]", "refused"},
      {"another caller", "QZLUB05", "20261101", "20261231", 0, "start-up ran nothing", "not run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    std::filesystem::remove(FDir / "launch.json");
    const TRunOutput run =
        Run({"launch", "--db", db, "--param", "_ParamValue1=" + c.Caller, "--param",
             "_ParamValue2=" + c.Start, "--param", "_ParamValue3=" + c.End, "--report",
             (FDir / "launch.json").string()});
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_TRUE(Contains(run.Err, c.Says)) << run.Err;
    const nlohmann::json report = nlohmann::json::parse(ReadWholeFile(FDir / "launch.json"));
    EXPECT_EQ(report.at("outcome"), c.Outcome);
    EXPECT_EQ(report.at("exitStatus"), c.Status);
    EXPECT_EQ(Ledger(db), ledger);
  }

  // The job is handed the dates as the suite stores them, whichever form they were given in.
  const TRunOutput run =
      Run({"launch", "--db", db, "--quiet", "--param", "_ParamValue1=QZLUB04", "--param",
           "_ParamValue2=2026-11-01", "--param", "_ParamValue3=20261231"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  // The job shows a caller no final message; the host's line says how the run ended.
  EXPECT_EQ(run.Err, "launch finished: the unattended run re-posted 20261101 to 20261231\n");
  EXPECT_EQ(Query("select count(*) from JSKKCA where KCA005 = '20270105'", db),
            (std::vector<std::vector<std::string>>{{"3"}}));
  EXPECT_NE(Ledger(db), ledger) << "the run re-posted the range";
}

INSTANTIATE_TEST_SUITE_P(Backends, LaunchTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

class LaunchRepairTest : public TErphostRun {};

// launch --repair: the unattended run computes into a copy and the repair writes only what
// differs, leaving the ledger as a re-post would; what the run refuses changes nothing.
TEST_F(LaunchRepairTest, RepairMakesTheLedgerWhatTheUnattendedRunWouldLeave) {
  InitDemo(200);
  const auto database = OpenDatabase(Db(), TOpenMode::MustExist);
  // Beyond the range: the repair must leave it.
  database->Execute(
      "insert into JSKKCA (KCA001, KCA002, KCA003, KCA005) values ('43', 'Y27', '001', "
      "'20270105')");
  const std::string report = (FDir / "launch.json").string();
  const auto launch = [&](const std::string& start, const std::string& end) {
    return Run({"launch", "--db", Db(), "--repair", "--quiet", "--param", "_ParamValue1=QZLUB04",
                "--param", "_ParamValue2=" + start, "--param", "_ParamValue3=" + end, "--report",
                report});
  };

  const auto before = Ledger();
  const TRunOutput refused = launch("2026-10-01", "2026-12-31");
  EXPECT_EQ(refused.Status, 2) << refused.Err;
  EXPECT_TRUE(Contains(refused.Err, "[263011000]")) << refused.Err;
  EXPECT_EQ(Ledger(), before);

  const TRunOutput repaired = launch("2026-11-01", "2026-12-31");
  EXPECT_EQ(repaired.Status, 0) << repaired.Err;
  // The demo as first posted differs from a re-post in every kind.
  EXPECT_TRUE(repaired.Out.starts_with("repaired 20261101 to 20261231: ")) << repaired.Out;
  EXPECT_FALSE(Contains(repaired.Out, " 0 rows removed, 0 added, 0 changed")) << repaired.Out;
  const nlohmann::json written = nlohmann::json::parse(ReadWholeFile(report));
  EXPECT_EQ(written.at("command"), "launch");
  EXPECT_EQ(written.at("asRepair"), true);
  EXPECT_EQ(written.at("outcome"), "done");
  EXPECT_EQ(written.at("from"), "20261101");
  EXPECT_EQ(written.at("passes").size(), 3u);
  EXPECT_TRUE(written.at("passes")[0].contains("computed")) << written.dump();
  EXPECT_GT(
      written.at("repair").at("changed").get<int>() + written.at("repair").at("added").get<int>(),
      0);

  const TRunOutput check = Run(
      {"check", "--db", Db(), "--from", "20261101", "--to", "20261231", "--quiet", "--limit", "0"});
  EXPECT_EQ(check.Status, 0) << check.Out << check.Err;
  EXPECT_EQ(Query("select count(*) from JSKKCA where KCA005 = '20270105'"),
            (std::vector<std::vector<std::string>>{{"1"}}));

  const TRunOutput again = launch("20261101", "20261231");
  EXPECT_EQ(again.Status, 0) << again.Err;
  EXPECT_TRUE(Contains(again.Err, "repair finished: the ledger is right, nothing to repair"))
      << again.Err;
}

}  // namespace
