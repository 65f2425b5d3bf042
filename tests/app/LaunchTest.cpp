// `erphost launch`: its dates checked before the job runs, and an exit status for each outcome.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "host/db/TDatabase.h"
#include "tests/app/TErphostRun.h"

namespace {

class LaunchTest : public TErphostRun {};

TEST_F(LaunchTest, BadDatesDeleteNothingAndEachOutcomeHasItsStatus) {
  InitDemo(50);
  // A ledger row beyond any range a run is given: a date that is no day must not reach it.
  const auto database = OpenDatabase(Db(), TOpenMode::MustExist);
  for (const char* kind : {"43", "44", "33"}) {
    database->Execute(std::string("insert into JSKKCA (KCA001, KCA002, KCA003, KCA005) values ('") +
                      kind + "', 'Y27', '001', '20270105')");
  }
  const auto ledger = Ledger();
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
        Run({"launch", "--db", Db(), "--param", "_ParamValue1=" + c.Caller, "--param",
             "_ParamValue2=" + c.Start, "--param", "_ParamValue3=" + c.End, "--report",
             (FDir / "launch.json").string()});
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_TRUE(Contains(run.Err, c.Says)) << run.Err;
    const nlohmann::json report = nlohmann::json::parse(ReadWholeFile(FDir / "launch.json"));
    EXPECT_EQ(report.at("outcome"), c.Outcome);
    EXPECT_EQ(report.at("exitStatus"), c.Status);
    EXPECT_EQ(Ledger(), ledger);
  }

  // The job is handed the dates as the suite stores them, whichever form they were given in.
  const TRunOutput run =
      Run({"launch", "--db", Db(), "--quiet", "--param", "_ParamValue1=QZLUB04", "--param",
           "_ParamValue2=2026-11-01", "--param", "_ParamValue3=20261231"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(Query("select count(*) from JSKKCA where KCA005 = '20270105'"),
            (std::vector<std::vector<std::string>>{{"3"}}));
}

}  // namespace
