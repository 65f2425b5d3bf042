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

TEST_P(RunLockTest, AHolderKilledInItsRunDoesNotBlockTheNext) {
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

// The lock's session ended by an administrator in the middle of a run: the run stops writing
// and fails, an atomic one keeps nothing, and the run waiting behind it writes the ledger alone.
TEST_P(RunLockTest, ARunWhoseLockIsLostFailsAndLeavesTheLedgerToTheNext) {
  if (FDatabase.Backend() != TBackend::Postgres) GTEST_SKIP() << "an flock cannot be taken away";
  const auto probe = MakeLedgerLock(FDatabase.Target());
  TLockHolder tester;
  tester.User = "tester";
  for (const bool atomic : {true, false}) {
    int lost = 0;
    for (int trial = 0; trial < 3 && lost == 0; ++trial) {
      SCOPED_TRACE(std::string(atomic ? "--atomic" : "default") + ", trial " +
                   std::to_string(trial));
      const TChild holder =
          Repost(atomic ? std::vector<std::string>{"--atomic"} : std::vector<std::string>{});
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (probe->TryAcquire(tester) && std::chrono::steady_clock::now() < deadline) {
        probe->Release();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      FDatabase.Run(
          "select pg_terminate_backend(pid, 5000) from pg_locks where locktype = 'advisory' and "
          "granted and classid = 1246971723 and objid = 1128415553 and database = (select oid "
          "from pg_database where datname = current_database())");
      const TChild next = Repost({"--wait", "30"});
      const TResult first = Wait(holder);
      const TResult second = Wait(next);
      EXPECT_EQ(second.Status, 0) << second.Err;
      if (first.Status == 0) {
        // It had finished first, so the next ran alone; a run that only thought so duplicates.
        EXPECT_EQ(Ledger(), FRebuilt);
        continue;
      }
      ++lost;
      EXPECT_EQ(first.Status, 1) << first.Err;
      EXPECT_NE(first.Err.find("the ledger's lock was lost"), std::string::npos) << first.Err;
      if (atomic) {
        EXPECT_NE(first.Err.find("rolled back"), std::string::npos) << first.Err;
        EXPECT_EQ(Ledger(), FRebuilt);
      }
      // The default mode's writes of its last second may meet the next run's: one rerun
      // repairs them.
      EXPECT_EQ(Wait(Repost({})).Status, 0);
      EXPECT_EQ(Ledger(), FRebuilt);
    }
    EXPECT_EQ(lost, 1) << "every run ended before its lock could be taken away";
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
  FDatabase.Run(
      "select pg_terminate_backend(pid, 5000) from pg_locks where locktype = 'advisory' and "
      "granted and classid = 1246971723 and objid = 1128415553 and database = (select oid "
      "from pg_database where datname = current_database())");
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

}  // namespace
