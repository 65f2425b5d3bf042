// One re-post at a time per ledger: erphost processes started together, a lock held by another,
// and a holder killed in the middle of its run, on each backend.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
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
  const TChild waiting = Repost({"--wait", "20"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  lock->Release();
  const TResult after = Wait(waiting);
  EXPECT_EQ(after.Status, 0) << after.Err;
  // It said whom it was waiting for, rather than sitting silent.
  EXPECT_NE(after.Err.find("alice on host ledger-host"), std::string::npos) << after.Err;
  EXPECT_NE(after.Err.find("waiting up to 20 s"), std::string::npos) << after.Err;
  EXPECT_EQ(Ledger(), FRebuilt);
}

// A run long enough to be killed in its midst: commit groups make a small demo's run end within
// the moments it takes to see that it holds the lock.
class RunKillTest : public TRepostChildren {
 protected:
  RunKillTest() : TRepostChildren(10000) {}
};

TEST_P(RunKillTest, AHolderKilledInItsRunDoesNotBlockTheNext) {
  const auto probe = MakeLedgerLock(FDatabase.Target());
  TLockHolder tester;
  tester.User = "tester";
  int kills = 0;
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const TChild holder = Repost({});
    // Killed once it holds the lock, a little way into its run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (probe->TryAcquire(tester) && std::chrono::steady_clock::now() < deadline) {
      probe->Release();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * trial));
    kill(holder.Pid, SIGKILL);
    const TResult killed = Wait(holder);
    if (killed.Status == 0) continue;  // it finished first: nothing to learn this time
    EXPECT_EQ(killed.Status, 128 + SIGKILL);
    ++kills;

    // The server notices the lost client within moments; the file lock goes with the process.
    const TResult next = Wait(Repost({"--wait", "5"}));
    EXPECT_EQ(next.Status, 0) << next.Err;
    EXPECT_EQ(Ledger(), FRebuilt);
  }
  EXPECT_GE(kills, 1) << "every run ended before it could be killed";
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

size_t LineCount(const fs::path& path) {
  const std::string text = ReadWholeFile(path);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Waits until `done` holds; false when it did not within 60 s.
template <class TCondition>
bool AwaitCondition(const TCondition& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A demo large enough that a run is still writing at each moment the race test picks.
class RunLockRaceTest : public TRepostChildren {
 protected:
  RunLockRaceTest() : TRepostChildren(2000) {}
  void SetUp() override {
    if (GetParam() != TBackend::Postgres) GTEST_SKIP() << "an flock cannot be taken away";
    TRepostChildren::SetUp();
  }
};

// A run's lock session ended while a second run waits for the lock, at moments from before the
// first write to near the end, each mode of either run: the first stops and fails, and whatever
// it had written, the second, which takes the lock at once, leaves one clean run's ledger.
TEST_P(RunLockRaceTest, ARunThatLosesItsLockWritesNoMoreAndTheNextFinishesClean) {
  // The statements of one run, so that a moment is told by how far the first run's trace got.
  const fs::path counted = FDir / "counted.trace";
  ASSERT_EQ(Wait(Repost({"--trace-sql", counted.string()})).Status, 0);
  const size_t statements = LineCount(counted);
  ASSERT_GT(statements, 1000u);
  const auto probe = MakeLedgerLock(FDatabase.Target());
  TLockHolder tester;
  tester.User = "tester";
  const struct {
    const char* Name;
    std::vector<std::string> First, Second;
  } modes[] = {
      {"default", {}, {}}, {"the next --atomic", {}, {"--atomic"}}, {"--atomic", {"--atomic"}, {}}};
  // Fractions of the run's statements issued when its lock session is ended.
  const double moments[] = {0, 0.02, 0.15, 0.3, 0.45, 0.6, 0.8};
  int trial = 0;
  for (const auto& mode : modes) {
    for (const double moment : moments) {
      SCOPED_TRACE(std::string(mode.Name) + ", at " + std::to_string(moment) + " of the run");
      const fs::path trace = FDir / ("trial-" + std::to_string(++trial) + ".trace");
      std::vector<std::string> firstArgs = mode.First;
      firstArgs.insert(firstArgs.end(), {"--trace-sql", trace.string()});
      const TChild first = Repost(firstArgs);
      ASSERT_TRUE(AwaitCondition([&] {
        if (!probe->TryAcquire(tester)) return true;
        probe->Release();
        return false;
      }));
      std::vector<std::string> secondArgs = mode.Second;
      secondArgs.insert(secondArgs.end(), {"--wait", "120"});
      const TChild second = Repost(secondArgs);
      ASSERT_TRUE(AwaitCondition(
          [&] { return ReadWholeFile(second.Err).find("waiting up to") != std::string::npos; }));
      const auto issued = static_cast<size_t>(moment * static_cast<double>(statements));
      ASSERT_TRUE(AwaitCondition([&] { return LineCount(trace) >= issued; }));
      const auto ended = FDatabase.Query(kEndLockSession);
      const TResult lost = Wait(first);
      const TResult next = Wait(second);
      ASSERT_EQ(ended.size(), 1u) << "the first run no longer held the lock: " << lost.Err;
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
  if (FDatabase.Backend() != TBackend::Postgres) GTEST_SKIP() << "an flock cannot be taken away";
  const auto lock = MakeLedgerLock(FDatabase.Target());
  TLockHolder holder;
  holder.User = "alice";
  ASSERT_TRUE(lock->TryAcquire(holder));
  FDatabase.Run(kEndLockSession);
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
