// --open-months on the demo: the range read from the database's closing month reaches the job,
// the output and the report, and a closing month that leaves nothing open runs nothing.
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "host/db/TDatabase.h"
#include "tests/app/TErphostRun.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// The local clock's month, yyyymm, `ahead` months on.
std::string MonthFromNow(int ahead) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Months are counted from year 0 with January as 0, so adding carries into the year. November
  // 2026 and two ahead: 2026 * 12 + 10 + 2 = 24324, which is year 2027, remainder 0, hence
  // "202701".
  const int months = (local.tm_year + 1900) * 12 + local.tm_mon + ahead;
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d", months / 12, months % 12 + 1);
  return text;
}

// The last day of this month, yyyymmdd.
std::string EndOfThisMonth() {
  const std::string month = MonthFromNow(0);
  std::tm first{};
  first.tm_year = std::stoi(month.substr(0, 4)) - 1900;
  first.tm_mon = std::stoi(month.substr(4, 2));  // the next month's first day, less one day
  // Day 0 is the day before the first. For "202612" the month index is 12, January of the next
  // year, and day 0 of it is 20261231; for "202602" it is day 0 of March, 20260228.
  first.tm_mday = 0;
  first.tm_isdst = -1;
  // Called to normalise the fields in place, which strftime then prints; the time it returns is
  // not needed.
  std::mktime(&first);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &first);
  return text;
}

// Drives the runs through the database itself: CloseTo moves the closing month, Damage plants one
// wrong cost in November and one in December, and Damaged tells which of them a run has put right.
class OpenMonthsRunTest : public TErphostRun {
 protected:
  void CloseTo(const std::string& month) {
    const auto database = OpenDatabase(Db(), TOpenMode::MustExist);
    // There is no where clause, so every row gets the month. The text goes in unchecked, which
    // lets a test record an empty or malformed one.
    database->Execute("update QZLCBA set CBA002 = '" + month + "'");
  }
  // One ledger row of each month of the demo given a cost no re-post writes.
  void Damage() {
    const auto database = OpenDatabase(Db(), TOpenMode::MustExist);
    // The row with the lowest rowid of the month is chosen, so damaging November again, while no
    // run touches it, marks the same row and its count stays 1.
    for (const char* month : {"202611", "202612"}) {
      database->Execute(
          std::string("update JSKKCA set KCA020 = '999' where rowid = (select min(rowid) from "
                      "JSKKCA where KCA005 like '") +
          month + "%')");
    }
  }
  std::string Damaged(const char* month) {
    return Query(std::string("select count(*) from JSKKCA where KCA020 = '999' and KCA005 like '") +
                 month + "%'")[0][0];
  }
  nlohmann::json Report() { return nlohmann::json::parse(ReadWholeFile(FDir / "report.json")); }
};

TEST_F(OpenMonthsRunTest, EachCommandRunsTheMonthsAfterTheClosingMonth) {
  InitDemo(200);
  // The demo as first posted differs from a re-post. Posting both months once removes those
  // differences, so the check below finds the planted damage alone.
  ASSERT_EQ(Run({"repost", "--db", Db(), "--from", "20261101", "--to", "20261231"}).Status, 0);
  // Closed to November, a 30-day month: December and every month up to this one are open.
  CloseTo("202611");
  const std::string report = (FDir / "report.json").string();
  const std::string to = EndOfThisMonth();

  Damage();
  const TRunOutput check =
      Run({"check", "--db", Db(), "--open-months", "--quiet", "--limit", "0", "--report", report});
  // Read again after the run: a month that turned meanwhile changes the range it chose.
  const std::string shown = "open months: 20261201 to " + to + " (closed up to 202611)\n";
  if (to != EndOfThisMonth()) GTEST_SKIP() << "the month turned during the test";
  // Status 3 says the check ran and found differences; a ledger that is right gives 0.
  EXPECT_EQ(check.Status, 3) << check.Err;
  EXPECT_TRUE(check.Err.starts_with(shown)) << check.Err;
  // Only December's damage lies in the range.
  EXPECT_TRUE(Contains(check.Out, "1 to change")) << check.Out;
  EXPECT_EQ(Report().at("from"), "20261201");
  EXPECT_EQ(Report().at("to"), to);
  EXPECT_EQ(Report().at("openMonths").at("closingYearMonth"), "202611");

  const TRunOutput repair = Run({"repair", "--db", Db(), "--open-months", "--quiet"});
  EXPECT_EQ(repair.Status, 0) << repair.Err;
  EXPECT_TRUE(repair.Err.starts_with(shown)) << repair.Err;
  EXPECT_TRUE(Contains(repair.Out, "repaired 20261201 to " + to + ": ")) << repair.Out;
  // November is closed, so its damage must survive the repair, while December's is gone.
  EXPECT_EQ(Damaged("202611"), "1");
  EXPECT_EQ(Damaged("202612"), "0");

  // The repair has put December right, so it is damaged again to give the re-post something to
  // correct.
  Damage();
  const TRunOutput repost = Run({"repost", "--db", Db(), "--open-months", "--quiet"});
  EXPECT_EQ(repost.Status, 0) << repost.Err;
  EXPECT_TRUE(repost.Err.starts_with(shown)) << repost.Err;
  EXPECT_EQ(Damaged("202611"), "1");
  EXPECT_EQ(Damaged("202612"), "0");

  Damage();
  // Only the caller is given. The dates, otherwise _ParamValue2 and _ParamValue3, come from the
  // open months.
  const TRunOutput launch = Run({"launch", "--db", Db(), "--open-months", "--quiet", "--param",
                                 "_ParamValue1=QZLUB04", "--report", report});
  EXPECT_EQ(launch.Status, 0) << launch.Err;
  EXPECT_TRUE(launch.Err.starts_with(shown)) << launch.Err;
  EXPECT_EQ(Damaged("202611"), "1");
  EXPECT_EQ(Damaged("202612"), "0");
  EXPECT_EQ(Report().at("from"), "20261201");
  EXPECT_EQ(Report().at("to"), to);
}

TEST_F(OpenMonthsRunTest, AClosingMonthThatLeavesNothingOpenRunsNothing) {
  InitDemo(50);
  const std::string report = (FDir / "report.json").string();
  // A ledger closed up to now or later is no failure: status 0, with "not run" in the report. A
  // missing closing month is refused with 2, and a malformed one is an error with 1. "2026-1" has
  // six characters like yyyymm, so its length alone does not give it away.
  const struct {
    const char* Reason;
    std::string Closing;
    int Status;
    const char* Outcome;
    std::string Says;
  } cases[] = {
      {"closed to the current month", MonthFromNow(0), 0, "not run",
       "open months: none: the ledger is closed up to " + MonthFromNow(0)},
      {"closed to a later month", MonthFromNow(2), 0, "not run",
       "and the current month is " + MonthFromNow(0) + "; nothing was run"},
      {"no closing month recorded", "", 2, "refused",
       "erphost: --open-months: no closing year-month is recorded (QZLCBA.CBA002 is empty)"},
      {"a closing month that is none", "2026-1", 1, "error",
       "column CBA002: '2026-1' is not a closing year-month yyyymm"},
  };
  // Taken once for all cases: CloseTo writes to another table, so any difference later comes from
  // a run.
  const TRows ledger = Ledger();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    CloseTo(c.Closing);
    for (const char* command : {"repost", "check", "repair", "launch"}) {
      SCOPED_TRACE(command);
      // A report left by the previous command must not pass for this one's.
      std::filesystem::remove(report);
      std::vector<std::string> args{command, "--db", Db(), "--open-months", "--report", report};
      // launch alone takes the caller as a parameter; the other three run with the same arguments.
      if (std::string(command) == "launch") args.push_back("--param=_ParamValue1=QZLUB04");
      const TRunOutput run = Run(args);
      EXPECT_EQ(run.Status, c.Status) << run.Err;
      EXPECT_TRUE(Contains(run.Err, c.Says)) << run.Err;
      EXPECT_EQ(Report().at("outcome"), c.Outcome);
      // The report is written even when the command is refused or fails, with a null start date
      // and no passes, as no range was ever chosen.
      EXPECT_EQ(Report().at("from"), nullptr);
      EXPECT_EQ(Report().at("passes").size(), 0u);
      EXPECT_EQ(Ledger(), ledger);
    }
  }
}

}  // namespace
