// A check or a repair stopped by a signal before it applies anything, on each backend: wherever
// the stop meets it (the job's start-up, its passes into the private copy, the comparison), it
// says that nothing was changed, says nothing of deletes and writes it never made in the ledger,
// and its report names the stop.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/app/TRepostChildren.h"
#include "tests/support/TBackendName.h"

namespace {

class CheckStopTest : public TRepostChildren {};

TEST_P(CheckStopTest, AStopBeforeTheApplySaysNothingChangedAndReportsItsCause) {
  const struct {
    const char* Command;
    int Nth;
    const char* Prefix;
    const char* Reason;
  } cases[] = {
      {"check", 1, "select CAA002", "at once: the job's first statement, in its start-up"},
      {"repair", 1, "select CAA002", "a repair at once"},
      {"check", 20, "insert into JSKKCA", "in a pass, writing into the private copy"},
      {"repair", 20, "insert into JSKKCA", "a repair in its computation"},
      {"check", 1, "select coalesce(KCA001,", "in the comparison, the passes all done"},
      {"repair", 1, "select coalesce(KCA001,", "a repair in its comparison"},
  };
  // The demo as first posted: a repair would change rows, so one that changed none was stopped.
  FDatabase.Run("update JSKKCA set KCA020 = '1' where KCA001 = '43'");
  const TRows damaged = Ledger();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Command) + ": " + c.Reason);
    const std::string report = (FDir / "report.json").string();
    // Not quiet: no line of the progress may speak of the ledger's rows.
    const TChild run = Start({c.Command, "--db", FDatabase.Target(), "--from", "20261101", "--to",
                              "20261231", "--report", report},
                             HoldBefore(c.Nth, c.Prefix));
    const bool held = WaitUntilHeld(run);
    kill(run.Pid, SIGTERM);
    const TResult result = Wait(run);
    ReleaseHold();
    ASSERT_TRUE(held);
    EXPECT_EQ(result.Status, 128 + SIGTERM) << result.Err;
    EXPECT_NE(result.Err.find(std::string(c.Command) +
                              " stopped by SIGTERM; nothing was changed in the ledger"),
              std::string::npos)
        << result.Err;
    EXPECT_NE(result.Err.find(std::string(c.Command) == "check"
                                  ? "erphost: stopping the check, which writes nothing"
                                  : "erphost: stopping before the repair commits"),
              std::string::npos)
        << result.Err;
    for (const char* untrue : {"before the next write", "before this statement", "re-post stopped",
                               "the ledger now holds", "deleted", "wrote", "re-post done"}) {
      EXPECT_EQ(result.Err.find(untrue), std::string::npos) << untrue << " in\n" << result.Err;
    }
    const nlohmann::json document = nlohmann::json::parse(ReadWholeFile(report));
    EXPECT_EQ(document.at("outcome"), "interrupted");
    EXPECT_EQ(document.at("exitStatus"), 128 + SIGTERM);
    ASSERT_TRUE(document.at("cause").is_string()) << document.dump(2);
    EXPECT_NE(document.at("cause").get<std::string>().find("stopped by SIGTERM"),
              std::string::npos);
    EXPECT_FALSE(document.contains("repair")) << document.dump(2);
    for (const nlohmann::json& pass : document.at("passes")) {
      EXPECT_FALSE(pass.contains("deleted")) << pass.dump();
      EXPECT_FALSE(pass.contains("written")) << pass.dump();
      EXPECT_TRUE(pass.contains("computed")) << pass.dump();
    }
    EXPECT_EQ(Ledger(), damaged);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, CheckStopTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
