// The history of runs: every end of a run kept with its outcome, the oldest let go beyond the
// bounds, listed newest first and shown one by one; a history that cannot be written changes
// no run's end.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/TRepostChildren.h"
#include "tests/support/TBackendName.h"

namespace fs = std::filesystem;

namespace {

// The history is the same on every backend: SQLite shows it.
class HistoryTest : public TRepostChildren {
 protected:
  fs::path State() const { return FDir / "state"; }
  // Where erphost keeps its runs under XDG_STATE_HOME. The test plants and looks for files here,
  // so this path must follow the program's own layout.
  fs::path Runs() const { return State() / "erphost" / "runs"; }
  std::vector<std::string> Environment(const std::vector<std::string>& more = {}) const {
    // The first of a name counts.
    std::vector<std::string> environment = more;
    // These send the history into the test's own folder, so neither an inherited XDG_STATE_HOME
    // nor an inherited STATE_DIRECTORY decides where it goes. They come after `more`, so a case
    // that sets one of these names itself wins over the value here.
    for (const std::string& set :
         {"XDG_STATE_HOME=" + State().string(), std::string("ERPHOST_HISTORY_RUNS=5"),
          std::string("STATE_DIRECTORY=")}) {
      environment.push_back(set);
    }
    return environment;
  }
  TResult Run(const std::vector<std::string>& args, const std::vector<std::string>& more = {}) {
    return Wait(Start(args, Environment(more)));
  }
  // The command stays first in the result: the listing test reads it back as Args[0] to know which
  // command each kept run should name.
  std::vector<std::string> Range(const std::string& command, const std::string& from) const {
    return {command, "--db", FDatabase.Target(), "--from", from, "--to", "20261231", "--quiet"};
  }
  // Runs under the same Environment() as the reposts, so it reads the folder they wrote to.
  TProgramRun History(const std::vector<std::string>& args) {
    std::vector<std::string> all{ERPHOST_PATH, "history"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all, FDir / "history-output", Environment());
  }
};

TEST_P(HistoryTest, EveryEndIsKeptListedNewestFirstAndBounded) {
  // Made by hand, as no run has created it yet and the old entry has to be there before the first
  // one ends.
  fs::create_directories(Runs());
  fs::create_directories(FDir / "history-output");
  // Older than the 90 days kept by default, whatever the bound on the number of runs.
  std::ofstream(Runs() / "20000101-000000.000000.json") << "{}\n";
  // The order matters, as each run starts from the ledger the one before left: the interrupted
  // repost leaves it incomplete, the check counts the differences and the repair removes them. Six
  // runs against a bound of five make exactly the first one drop out.
  struct {
    std::vector<std::string> Args;
    std::string Damage, Outcome, Reason;
    // A run stopped by a signal ends with 128 plus its number: 128 + 15 for SIGTERM gives 143.
    int Status;
  } runs[] = {
      {Range("repost", "20261101"), "", "done", "the first run, let go beyond the five kept", 0},
      {Range("repost", "20261001"), "", "refused", "a date in the closed month", 2},
      {Range("repost", "20261101"),
       "create trigger refuse33 before insert on JSKKCA when new.KCA001 = '33' begin "
       "select raise(abort, 'JSKKCA refuses type 33'); end",
       "failed", "a statement the database refused", 1},
      {Range("repost", "20261101"), "", "interrupted", "SIGTERM in the loan-out pass", 143},
      {Range("check", "20261101"), "", "differs", "the ledger the stop left", 3},
      {Range("repair", "20261101"), "", "done", "the ledger repaired", 0},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.Reason);
    if (!run.Damage.empty()) FDatabase.Run(run.Damage);
    TResult result;
    if (run.Outcome == "interrupted") {
      // Holding the run at its inserts makes the signal land in the middle of the pass, however
      // fast the machine is.
      const TChild child = Start(run.Args, Environment(HoldBefore(20, "insert into JSKKCA")));
      const bool held = WaitUntilHeld(child);
      kill(child.Pid, SIGTERM);
      result = Wait(child);
      // Released before the assertion, which would otherwise leave the test with the hold still in
      // place.
      ReleaseHold();
      ASSERT_TRUE(held);
    } else {
      result = Run(run.Args);
    }
    EXPECT_EQ(result.Status, run.Status) << result.Err;
    // Keeping a run is silent when it works, whatever the run's own end.
    EXPECT_EQ(result.Err.find("history"), std::string::npos) << result.Err;
    // Dropped at once, or the later runs would be refused their type 33 rows too.
    if (!run.Damage.empty()) FDatabase.Run("drop trigger refuse33");
  }

  const TProgramRun listed = History({"--format", "json"});
  ASSERT_EQ(listed.Status, 0) << listed.Err;
  const nlohmann::json list = nlohmann::json::parse(listed.Out);
  ASSERT_EQ(list.size(), 5u) << listed.Out;
  for (size_t i = 0; i < list.size(); ++i) {
    // The list is newest first and `runs` oldest first: i = 0 meets runs[5], the repair, and i = 4
    // meets runs[1], the refused repost. runs[0] is never reached, having been let go.
    const auto& run = runs[std::size(runs) - 1 - i];
    SCOPED_TRACE(run.Reason);
    EXPECT_EQ(list[i].at("command"), run.Args[0]);
    EXPECT_EQ(list[i].at("outcome"), run.Outcome);
    EXPECT_EQ(list[i].at("exitStatus"), run.Status);
    EXPECT_EQ(list[i].at("target"), fs::absolute(FDatabase.Target()).lexically_normal().string());
    if (i > 0) {
      // Ids are compared as strings, so their text order has to be their order in time.
      EXPECT_GT(list[i - 1].at("id"), list[i].at("id")) << "not newest first";
    }
  }
  EXPECT_EQ(list[0].at("rowsAre"), "repaired");
  EXPECT_GT(list[0].at("rows").get<int>(), 0) << "the repair fixed what the stop left";
  EXPECT_EQ(list[1].at("rows"), list[0].at("rows")) << "the check found what the repair fixed";
  EXPECT_FALSE(fs::exists(Runs() / "20000101-000000.000000.json")) << "older than 90 days";

  // The table: a header and a line per run, every column starting where its heading does.
  const TProgramRun table = History({});
  ASSERT_EQ(table.Status, 0) << table.Err;
  std::istringstream lines(table.Out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  // The header and the five kept runs.
  ASSERT_EQ(rows.size(), 6u) << table.Out;
  for (const char* heading : {"COMMAND", "RANGE", "OUTCOME", "ROWS", "DURATION"}) {
    const size_t column = rows[0].find(heading);
    ASSERT_NE(column, std::string::npos) << rows[0];
    for (size_t i = 1; i < rows.size(); ++i) {
      // The blank before a column shows that the previous value did not run into it. A heading at
      // position 0 has no character before it, so the table's first column cannot be added to this
      // loop.
      EXPECT_EQ(rows[i][column - 1], ' ') << heading << " in\n" << table.Out;
      // The refused run wrote no row, and says none.
      if (std::string(heading) == "ROWS" && i == 5) continue;
      EXPECT_NE(rows[i][column], ' ') << heading << " in\n" << table.Out;
    }
  }
  // Row 0 is the header, then come the repair, the check and the interrupted repost; the same run
  // is list[2] below.
  EXPECT_NE(rows[3].find("interrupted"), std::string::npos) << table.Out;

  // One run shown by its id or the start of it, as the report it kept.
  const std::string id = list[2].at("id");
  for (const std::string& asked : {id, id.substr(0, id.size() - 2)}) {
    const TProgramRun shown = History({"--show", asked});
    ASSERT_EQ(shown.Status, 0) << shown.Err;
    const nlohmann::json report = nlohmann::json::parse(shown.Out);
    EXPECT_EQ(report.at("outcome"), "interrupted");
    EXPECT_EQ(report.at("exitStatus"), 143);
    EXPECT_NE(report.at("cause").get<std::string>().find("SIGTERM"), std::string::npos);
  }
  const TProgramRun unknown = History({"--show", "19990101"});
  EXPECT_EQ(unknown.Status, 1);
  EXPECT_NE(unknown.Err.find("no run 19990101 in the history "), std::string::npos) << unknown.Err;

  const TProgramRun mine = History({"--db", FDatabase.Target(), "--format", "csv"});
  EXPECT_EQ(mine.Status, 0) << mine.Err;
  EXPECT_EQ(std::count(mine.Out.begin(), mine.Out.end(), '\n'), 6) << mine.Out;
  // A database without runs is no error: status 0, nothing on stdout, and the explanation on
  // stderr, where it cannot mix with the listing.
  const TProgramRun other = History({"--db", (FDir / "other.sqlite").string()});
  EXPECT_EQ(other.Status, 0) << other.Err;
  EXPECT_EQ(other.Out, "");
  EXPECT_NE(other.Err.find("no runs kept on "), std::string::npos) << other.Err;
}

TEST_P(HistoryTest, AHistoryThatCannotBeKeptChangesNoEnd) {
  // A plain file where a folder is needed makes creating anything beneath it fail, even for root,
  // whom permissions alone would not stop.
  std::ofstream(FDir / "not-a-folder") << "a file\n";
  // Each entry displaces the fixture's own value of that name. The second case shows it: the
  // warning falls back to 1000, not to the fixture's 5.
  const struct {
    std::vector<std::string> Environment;
    std::string Told, Reason;
  } cases[] = {
      {{"XDG_STATE_HOME=" + (FDir / "not-a-folder").string()},
       "erphost: warning: the run is not kept in the history " + (FDir / "not-a-folder").string() +
           "/erphost/runs: Not a directory",
       "the folder cannot be made"},
      {{"ERPHOST_HISTORY_RUNS=many"},
       "erphost: warning: ERPHOST_HISTORY_RUNS 'many' is not a whole number from 0 to 1000000; "
       "1000 stands",
       "a bound that is no number keeps the one before"},
      {{"ERPHOST_HISTORY_RUNS=0"}, "", "no history asked for"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    // The second case still keeps its runs here; left in place, they would fail the third case's
    // check that no folder was made.
    fs::remove_all(State());
    const TResult done = Run(Range("repost", "20261101"), c.Environment);
    EXPECT_EQ(done.Status, 0) << done.Err;
    const TResult refused = Run(Range("repost", "20261001"), c.Environment);
    EXPECT_EQ(refused.Status, 2) << refused.Err;
    if (c.Told.empty()) {
      EXPECT_EQ(done.Err.find("warning"), std::string::npos) << done.Err;
      EXPECT_FALSE(fs::exists(State()));
    } else {
      EXPECT_NE(done.Err.find(c.Told), std::string::npos) << done.Err;
    }
  }
}

// Another backend would need its own Damage statement, since raise(abort, ...) in a trigger is
// SQLite's syntax, and a target that is not treated as a file path.
INSTANTIATE_TEST_SUITE_P(Sqlite, HistoryTest, testing::Values(TBackend::Sqlite), TBackendName());

}  // namespace
