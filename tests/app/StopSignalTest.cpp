// A re-post stopped by a signal in the middle of a pass, or while it waits for another run's
// lock: it ends as a failed run does, says so, and leaves a ledger one more run repairs (an
// atomic run leaves it as it was), on each backend.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host/db/TLedgerLock.h"
#include "tests/app/TRepostChildren.h"
#include "tests/support/TBackendName.h"

namespace {

class StopSignalTest : public TRepostChildren {};

TEST_P(StopSignalTest, ARunStoppedInItsPassEndsAsAFailureAndSaysWhatStayed) {
  const struct {
    int Signal;
    const char* Name;
    bool Atomic;
    const char* Reason;
  } cases[] = {
      {SIGINT, "SIGINT", false, "Ctrl-C: the pass's delete and some inserts stay"},
      {SIGTERM, "SIGTERM", true, "a scheduler's stop: the transaction is rolled back"},
      {SIGHUP, "SIGHUP", false, "the terminal went away"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + ": " + c.Reason);
    const std::string report = (FDir / (std::string(c.Name) + ".json")).string();
    // Not quiet: the summary of what stayed is part of the progress.
    std::vector<std::string> args{"repost", "--db",     FDatabase.Target(), "--from", "20261101",
                                  "--to",   "20261231", "--report",         report};
    if (c.Atomic) args.push_back("--atomic");
    // Held in the loan-out pass, between its delete and its last insert.
    const TChild run = Start(args, HoldBefore(20, "insert into JSKKCA"));
    const bool held = WaitUntilHeld(run);
    kill(run.Pid, c.Signal);
    const TResult result = Wait(run);
    ReleaseHold();
    ASSERT_TRUE(held);
    EXPECT_EQ(result.Status, 128 + c.Signal) << result.Err;
    EXPECT_TRUE(result.Err.find(std::string("stopped by ") + c.Name) != std::string::npos)
        << result.Err;
    EXPECT_NE(result.Err.find("[203021002]"), std::string::npos) << result.Err;
    const nlohmann::json document = nlohmann::json::parse(ReadWholeFile(report));
    EXPECT_EQ(document.at("outcome"), "interrupted");
    EXPECT_EQ(document.at("exitStatus"), 128 + c.Signal);
    if (c.Atomic) {
      // Said once, and nothing says the opposite.
      const size_t said = result.Err.find("nothing was changed");
      EXPECT_NE(said, std::string::npos) << result.Err;
      EXPECT_EQ(result.Err.find("nothing was changed", said + 1), std::string::npos) << result.Err;
      EXPECT_EQ(result.Err.find("stays"), std::string::npos) << result.Err;
      EXPECT_EQ(Ledger(), FRebuilt);
    } else {
      EXPECT_NE(result.Err.find("the ledger now holds: type 43"), std::string::npos) << result.Err;
      EXPECT_NE(Ledger(), FRebuilt) << "the stop left the pass whole";
    }
    // The next run is not blocked by the stopped one and rebuilds what it left.
    const TResult again = Wait(Repost({"--wait", "5"}));
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_EQ(Ledger(), FRebuilt);
  }
}

TEST_P(StopSignalTest, ARunWaitingForTheLockStopsWaitingAndWritesNothing) {
  FDatabase.Run("delete from JSKKCA where KCA001 = '44'");
  const TRows before = Ledger();
  const auto lock = MakeLedgerLock(FDatabase.Target());
  TLockHolder holder;
  holder.User = "alice";
  ASSERT_TRUE(lock->TryAcquire(holder));
  const TChild waiting = Repost({"--wait", "60"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (ReadWholeFile(waiting.Err).find("waiting up to 60 s") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(ReadWholeFile(waiting.Err).find("waiting up to 60 s"), std::string::npos)
      << "the run did not wait for the lock; it said:\n"
      << ReadWholeFile(waiting.Err);
  // Given up at once: a wait run out would end as a refusal (75), not as the stop.
  kill(waiting.Pid, SIGINT);
  const TResult result = Wait(waiting);
  EXPECT_EQ(result.Status, 128 + SIGINT) << result.Err;
  EXPECT_NE(result.Err.find("stopped by SIGINT while waiting for the ledger's lock, nothing was "
                            "written"),
            std::string::npos)
      << result.Err;
  EXPECT_EQ(Ledger(), before);
  lock->Release();
}

// Where stderr is the journal, the line the signal's handler writes itself carries its priority
// too: a warning, the failure that follows an error.
TEST_P(StopSignalTest, InTheJournalTheStopIsAWarningAndTheFailureAnError) {
  if (GetParam() != TBackend::Sqlite)
    GTEST_SKIP() << "the journal's lines are the same on every backend";
  // The child's stderr is this file, truncated but the same inode, as JOURNAL_STREAM names it.
  const std::filesystem::path err = FDir / ("stderr-" + std::to_string(FChildren + 1));
  std::ofstream(err) << "";
  struct stat status {};
  ASSERT_EQ(stat(err.c_str(), &status), 0);
  std::vector<std::string> environment = HoldBefore(20, "insert into JSKKCA");
  environment.push_back("JOURNAL_STREAM=" + std::to_string(status.st_dev) + ":" +
                        std::to_string(status.st_ino));
  const TChild run = Start(
      {"repost", "--db", FDatabase.Target(), "--from", "20261101", "--to", "20261231", "--quiet"},
      environment);
  ASSERT_EQ(run.Err, err);
  const bool held = WaitUntilHeld(run);
  kill(run.Pid, SIGINT);
  const TResult result = Wait(run);
  ReleaseHold();
  ASSERT_TRUE(held);
  EXPECT_EQ(result.Status, 130) << result.Err;
  EXPECT_NE(result.Err.find("<4>erphost: stopping before the next write"), std::string::npos)
      << result.Err;
  EXPECT_NE(result.Err.find("<3>[203021002]"), std::string::npos) << result.Err;
  EXPECT_EQ(result.Err.find("\n\n"), std::string::npos) << "an empty line: " << result.Err;
}

INSTANTIATE_TEST_SUITE_P(Backends, StopSignalTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
