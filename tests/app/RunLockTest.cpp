// One re-post at a time per ledger: erphost processes started together, a lock held by another,
// and a holder killed in the middle of its run, on each backend.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/db/TLedgerLock.h"
#include "platform/EDatabaseError.h"
#include "tests/app/TRepostChildren.h"
#include "tests/support/TBackendName.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitBusy = 75;

using RunLockTest = TRepostChildren;

TEST_P(RunLockTest, RunsStartedTogetherWriteOneAfterTheOtherOrOneOfThemNot) {
  const struct {
    const char* Wait;
    bool MayRefuse;
  } cases[] = {{"30", false}, {"0", true}};
  for (const auto& c : cases) {
    for (int trial = 0; trial < 3; ++trial) {
      SCOPED_TRACE(std::string("--wait ") + c.Wait + ", trial " + std::to_string(trial));
      const TChild first = Repost({"--wait", c.Wait});
      const TChild second = Repost({"--wait", c.Wait});
      const TResult results[] = {Wait(first), Wait(second)};
      int done = 0;
      for (const TResult& result : results) {
        if (result.Status == 0) {
          ++done;
        } else {
          EXPECT_TRUE(c.MayRefuse) << result.Err;
          EXPECT_EQ(result.Status, kExitBusy) << result.Err;
          EXPECT_NE(result.Err.find("another re-post holds the ledger"), std::string::npos)
              << result.Err;
          // Refused before the job started: none of its messages.
          EXPECT_EQ(result.Err.find('['), std::string::npos) << result.Err;
        }
      }
      EXPECT_GE(done, 1);
      EXPECT_EQ(Ledger(), FRebuilt);
    }
  }
}

TEST_P(RunLockTest, RefusalNamesTheHolderAndWritesNothing) {
  FDatabase.Run("delete from JSKKCA where KCA001 = '44'");
  const TRows before = Ledger();
  TLockHolder holder;
  holder.User = "alice";
  holder.Host = "ledger-host";
  std::tm since{};
  since.tm_year = 2026 - 1900;
  since.tm_mon = 11;
  since.tm_mday = 22;
  since.tm_hour = 1;
  since.tm_min = 2;
  since.tm_sec = 3;
  holder.Since = timegm(&since);
  holder.Range = "20261101-20261130";
  holder.Process = 4242;
  const auto lock = MakeLedgerLock(FDatabase.Target());
  ASSERT_TRUE(lock->TryAcquire(holder));

  const TResult refused = Wait(Repost({"--wait", "0"}));
  EXPECT_EQ(refused.Status, kExitBusy) << refused.Err;
  for (const char* part : {"alice", "ledger-host", "process 4242", "since 2026-12-22 01:02:03 UTC",
                           "re-posting 20261101 to 20261130", "nothing was written"}) {
    EXPECT_NE(refused.Err.find(part), std::string::npos) << part << " in " << refused.Err;
  }
  EXPECT_EQ(Ledger(), before);

  // A run that waits goes ahead once the holder lets go.
  const TChild waiting = Repost({"--wait", "120"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (ReadWholeFile(waiting.Err).find("waiting up to") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  lock->Release();
  const TResult after = Wait(waiting);
  EXPECT_EQ(after.Status, 0) << after.Err;
  // It said whom it was waiting for, rather than sitting silent.
  EXPECT_NE(after.Err.find("alice on host ledger-host"), std::string::npos) << after.Err;
  EXPECT_NE(after.Err.find("waiting up to 120 s"), std::string::npos) << after.Err;
  EXPECT_EQ(Ledger(), FRebuilt);
}

using RunKillTest = TRepostChildren;

TEST_P(RunKillTest, AHolderKilledInItsRunDoesNotBlockTheNext) {
  // Killed at moments from its first write to the middle of its loan-out pass.
  for (const int write : {1, 2, 40}) {
    SCOPED_TRACE("killed before write " + std::to_string(write));
    const TChild holder = Start(
        {"repost", "--db", FDatabase.Target(), "--from", "20261101", "--to", "20261231", "--quiet"},
        HoldBefore(write, ""));
    const bool held = WaitUntilHeld(holder);
    kill(holder.Pid, SIGKILL);
    const TResult killed = Wait(holder);
    ReleaseHold();
    ASSERT_TRUE(held);
    EXPECT_EQ(killed.Status, 128 + SIGKILL);

    // The server notices the lost client within moments; the file lock goes with the process.
    const TResult next = Wait(Repost({"--wait", "30"}));
    EXPECT_EQ(next.Status, 0) << next.Err;
    EXPECT_EQ(Ledger(), FRebuilt);
  }
}

// What users and servers do to a lock that looks stale or idle: on SQLite the lock file is
// deleted, on PostgreSQL the server ends sessions idle for 200 ms. The holder keeps the ledger.
TEST_P(RunLockTest, ALockCannotBeTakenFromItsHolder) {
  if (FDatabase.Backend() == TBackend::Postgres) {
    FDatabase.Run(
        "do $$ begin execute format('alter database %I set idle_session_timeout = ''200ms''', "
        "current_database()); end $$");
  }
  const auto lock = MakeLedgerLock(FDatabase.Target());
  TLockHolder holder;
  holder.User = "alice";
  ASSERT_TRUE(lock->TryAcquire(holder));
  if (FDatabase.Backend() == TBackend::Sqlite) {
    ASSERT_TRUE(fs::remove(LedgerLockPath(FDatabase.Target())));
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  EXPECT_NO_THROW(lock->Confirm());

  TLockHolder other;
  other.User = "bob";
  EXPECT_FALSE(MakeLedgerLock(FDatabase.Target())->TryAcquire(other));
  const TResult refused = Wait(Repost({"--wait", "0"}));
  EXPECT_EQ(refused.Status, kExitBusy) << refused.Err;
  EXPECT_EQ(Ledger(), FRebuilt);
  lock->Release();
}

// What an administrator, or a firewall that drops a connection, does to a holder: ends the
// session that holds the lock (found, as anyone would find it, in pg_locks).
constexpr const char* kEndLockSession =
    "select pg_terminate_backend(pid, 5000) from pg_locks where locktype = 'advisory' and "
    "granted and classid = 1246971723 and objid = 1128415553 and database = (select oid "
    "from pg_database where datname = current_database())";

// Ends the session that holds the run's lock on `database`'s server; how many it ended. MariaDB
// names the holder of a named lock (IS_USED_LOCK), which a KILL then ends.
size_t EndLockSession(TTestDatabase& database) {
  if (database.Backend() != TBackend::Mariadb) return database.Query(kEndLockSession).size();
  const std::string holder = database.Query(
      "select coalesce(is_used_lock(concat('varnex-ledger:', md5(database()))), 0)")[0][0];
  if (holder == "0") return 0;
  database.Run("kill connection " + holder);
  return 1;
}

// Waits until `done` holds; false when it did not within 5 minutes.
template <class TCondition>
bool AwaitCondition(const TCondition& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class RunLockRaceTest : public TRepostChildren {
 protected:
  void SetUp() override {
    if (GetParam() == TBackend::Sqlite) GTEST_SKIP() << "an flock cannot be taken away";
    TRepostChildren::SetUp();
  }
};

// A run's lock session ended while a second run waits for the lock, at moments from before the
// first write to near the end, each mode of either run: the first stops and fails, and whatever
// it had written, the second, which takes the lock at once, leaves one clean run's ledger.
TEST_P(RunLockRaceTest, ARunThatLosesItsLockWritesNoMoreAndTheNextFinishesClean) {
  // The writes of one run, so that a moment is told by how many of them the first run made.
  const fs::path counted = FDir / "counted.trace";
  ASSERT_EQ(Wait(Repost({"--trace-sql", counted.string()})).Status, 0);
  size_t writes = 0;
  {
    std::istringstream lines(ReadWholeFile(counted));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("insert", 0) == 0 || line.rfind("delete", 0) == 0) ++writes;
    }
  }
  ASSERT_GT(writes, 200u);
  const struct {
    const char* Name;
    std::vector<std::string> First, Second;
  } modes[] = {
      {"default", {}, {}}, {"the next --atomic", {}, {"--atomic"}}, {"--atomic", {"--atomic"}, {}}};
  // Fractions of the run's writes made when its lock session is ended.
  const double moments[] = {0, 0.02, 0.15, 0.3, 0.45, 0.6, 0.8};
  for (const auto& mode : modes) {
    for (const double moment : moments) {
      SCOPED_TRACE(std::string(mode.Name) + ", at " + std::to_string(moment) + " of the run");
      std::vector<std::string> firstArgs{"repost",   "--db", FDatabase.Target(), "--from",
                                         "20261101", "--to", "20261231",         "--quiet"};
      firstArgs.insert(firstArgs.end(), mode.First.begin(), mode.First.end());
      const int write = std::max(1, static_cast<int>(moment * static_cast<double>(writes)));
      const TChild first = Start(firstArgs, HoldBefore(write, ""));
      const bool held = WaitUntilHeld(first);
      std::vector<std::string> secondArgs = mode.Second;
      secondArgs.insert(secondArgs.end(), {"--wait", "120"});
      const TChild second = Repost(secondArgs);
      const bool waiting = AwaitCondition(
          [&] { return ReadWholeFile(second.Err).find("waiting up to") != std::string::npos; });
      const size_t ended = EndLockSession(FDatabase);
      ReleaseHold();
      const TResult lost = Wait(first);
      const TResult next = Wait(second);
      ASSERT_TRUE(held);
      ASSERT_TRUE(waiting) << "the second run did not wait: " << next.Err;
      ASSERT_EQ(ended, 1u) << "the first run no longer held the lock: " << lost.Err;
      EXPECT_EQ(lost.Status, 1) << lost.Err;
      EXPECT_NE(lost.Err.find("the ledger's lock was lost"), std::string::npos) << lost.Err;
      EXPECT_EQ(next.Status, 0) << next.Err;
      const TRows ledger = Ledger();
      EXPECT_EQ(ledger.size(), FRebuilt.size());
      EXPECT_TRUE(ledger == FRebuilt);
      // The next trial starts from a clean ledger all the same.
      if (ledger != FRebuilt) {
        ASSERT_EQ(Wait(Repost({})).Status, 0);
      }
    }
  }
}

// A lock whose session was ended says so at every check, not only the first, and is taken again
// on a new session, as the window's next run does.
TEST_P(RunLockTest, ALostLockStaysLostUntilTakenAgain) {
  if (FDatabase.Backend() == TBackend::Sqlite) GTEST_SKIP() << "an flock cannot be taken away";
  const auto lock = MakeLedgerLock(FDatabase.Target());
  TLockHolder holder;
  holder.User = "alice";
  ASSERT_TRUE(lock->TryAcquire(holder));
  ASSERT_EQ(EndLockSession(FDatabase), 1u);
  for (int check = 0; check < 2; ++check) {
    try {
      lock->Confirm();
      ADD_FAILURE() << "check " << check << " found the lock held";
    } catch (const EDatabaseError& error) {
      EXPECT_NE(std::string(error.what()).find("the ledger's lock was lost"), std::string::npos)
          << error.what();
    }
  }
  EXPECT_NO_THROW(lock->Release());
  ASSERT_TRUE(lock->TryAcquire(holder));
  EXPECT_NO_THROW(lock->Confirm());
  TLockHolder other;
  other.User = "bob";
  EXPECT_FALSE(MakeLedgerLock(FDatabase.Target())->TryAcquire(other));
}

INSTANTIATE_TEST_SUITE_P(Backends, RunLockTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());
INSTANTIATE_TEST_SUITE_P(Backends, RunKillTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());
INSTANTIATE_TEST_SUITE_P(Backends, RunLockRaceTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
