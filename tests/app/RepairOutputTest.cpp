// What erphost repair prints and reports: what it computed and changed, never the private copy's
// deletes and writes as the ledger's; differences it cannot write are a failure it names.
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/TErphostRun.h"

namespace {

using nlohmann::json;

class RepairOutputTest : public TErphostRun {
 protected:
  TRunOutput Repair(const std::vector<std::string>& extra) {
    std::vector<std::string> args{"repair", "--db",     Db(),     "--from", "20261101",
                                  "--to",   "20261231", "--user", "erp"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
};

// The demo as first posted differs from a re-post in thousands of rows of every kind.
TEST_F(RepairOutputTest, SaysWhatItComputedAndChangedInTheLedger) {
  InitDemo(2000);
  const std::string report = (FDir / "repair.json").string();
  const struct {
    std::vector<std::string> Extra;
    int Status;
    std::string Out, Err;
    const char* Reason;
  } cases[] = {
      {{"--dry-run", "--limit", "0"},
       3,
       "the ledger differs from what a re-post of 20261101 to 20261231 would write",
       "repair --dry-run finished: ",
       "a dry run: what would change, and that nothing did"},
      {{}, 0, "repaired 20261101 to 20261231: ", "", "the repair itself"},
      {{}, 0, "", "repair finished: the ledger is right, nothing to repair", "nothing to repair"},
      {{"--dry-run"},
       0,
       "",
       "repair finished: the ledger is right, nothing to repair",
       "a dry run with nothing to repair"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    std::vector<std::string> extra = c.Extra;
    extra.insert(extra.end(), {"--report", report});
    const TRunOutput run = Repair(extra);
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_TRUE(Contains(run.Out, c.Out)) << run.Out;
    EXPECT_TRUE(Contains(run.Err, c.Err)) << run.Err;
    // The passes ran into a private copy: nothing printed speaks of the ledger's rows deleted or
    // written, nor of a re-post.
    for (const char* untrue : {"deleted", "wrote", "re-post done", "[200221002]"}) {
      EXPECT_FALSE(Contains(run.Err, untrue)) << untrue << " in\n" << run.Err;
    }
    // Every count of four digits or more is grouped, as everywhere else; the days and the time
    // the ledger was locked are no counts.
    std::istringstream lines(run.Out + run.Err);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("repair")) continue;
      const std::string counts =
          std::regex_replace(std::regex_replace(line, std::regex("\\b[0-9]{8}\\b"), "DAY"),
                             std::regex("[0-9.]+ ms\\b"), "TIME");
      EXPECT_FALSE(std::regex_search(counts, std::regex("(^|[^0-9.,])[0-9]{4,}"))) << line;
    }
    const json document = json::parse(ReadWholeFile(report));
    ASSERT_FALSE(document.at("passes").empty());
    for (const json& pass : document.at("passes")) {
      EXPECT_FALSE(pass.contains("deleted")) << pass.dump();
      EXPECT_FALSE(pass.contains("written")) << pass.dump();
      EXPECT_GT(pass.at("computed").get<int>(), 0) << pass.dump();
    }
  }
}

TEST_F(RepairOutputTest, DifferencesItCannotWriteAreAFailureItNames) {
  InitDemo(2000);
  const auto ledger = Ledger();
  const std::string repair =
      "\"$ERPHOST\" repair --db '" + Db() + "' --from 20261101 --to 20261231 --dry-run";
  const struct {
    std::string Script;
    const char* Said;
    const char* Reason;
  } cases[] = {
      {repair + " >/dev/full",
       "erphost: cannot write the differences to standard output: No space left on device",
       "a full disk"},
      // More than a pipe holds, so that erphost still writes when head has gone.
      {repair + " --format csv | head -1 >/dev/null; exit \"${PIPESTATUS[0]}\"",
       "erphost: cannot write the differences to standard output: Broken pipe",
       "a reader that went away"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    const TRunOutput run = RunShell(c.Script);
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_TRUE(Contains(run.Err, c.Said)) << run.Err;
    EXPECT_EQ(Ledger(), ledger);
  }
}

}  // namespace
