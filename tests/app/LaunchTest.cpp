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
      {"letters as the end", "QZLUB04", "20261101", "zzz", 64, "'zzz' is not a date yyyymmdd",
       "usage"},
      {"month 13", "QZLUB04", "20261301", "20261231", 64, "_ParamValue2 '20261301' is not a date",
       "usage"},
      {"separators", "QZLUB04", "20261101", "2026/12/31", 64, "is not a date yyyymmdd", "usage"},
      {"a trailing blank", "QZLUB04", "20261101", "20261231 ", 64, "is not a date yyyymmdd",
       "usage"},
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

  const TRunOutput run =
      Run({"launch", "--db", db, "--quiet", "--param", "_ParamValue1=QZLUB04", "--param",
           "_ParamValue2=20261101", "--param", "_ParamValue3=20261231"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(Query("select count(*) from JSKKCA where KCA005 = '20270105'", db),
            (std::vector<std::vector<std::string>>{{"3"}}));
  EXPECT_NE(Ledger(db), ledger) << "the run re-posted the range";
}

INSTANTIATE_TEST_SUITE_P(Backends, LaunchTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
