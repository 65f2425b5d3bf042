// erphost repair beside others: a ledger written between the repair's computation and its
// transaction, a stop signal before the transaction, a reader counting rows meanwhile.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/db/TLedgerLock.h"
#include "tests/app/TRepostChildren.h"
#include "tests/support/TBackendName.h"

namespace {

// Runs repair as a child process while the test plays the other party on the same database: it
// holds the ledger's lock, writes rows, sends SIGTERM or keeps counting. The repair computes first
// and takes the lock only to apply, so a test that holds the lock can stop the child between the
// two steps and act there. Where the signal must fall inside the transaction, a trigger slows the
// updates and a probe of the lock tells when the apply has begun. Each test ends by comparing the
// ledger with rows read earlier or with FRebuilt.
constexpr const char* kRange = "KCA005 >= '20261101' and KCA005 <= '20261231'";
constexpr const char* kChanged =
    "the ledger changed while the repair was computed; nothing was applied";

class RepairRaceTest : public TRepostChildren {
 protected:
  TChild Repair(const std::vector<std::string>& extra,
                const std::vector<std::string>& environment = {}) {
    std::vector<std::string> args{"repair",   "--db", FDatabase.Target(), "--from",
                                  "20261101", "--to", "20261231",         "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Start(args, environment);
  }

  // Waits until the child has computed its repair and waits for the lock `holder` holds.
  static bool WaitsForTheLock(const TChild& child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (ReadWholeFile(child.Err).find("waiting up to") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string RowsOf(const std::string& kind) {
    return FDatabase.Query("select count(*) from JSKKCA where KCA001 = '" + kind + "' and " +
                           kRange)[0][0];
  }
};

TEST_P(RepairRaceTest, ALedgerRowWrittenAfterTheComputationStopsTheRepairWithNothingApplied) {
  // The first documents of their kinds, named before any of them is touched.
  const auto firstOf = [&](const char* kind) {
    return "'" +
           FDatabase.Query("select min(KCA002) from JSKKCA where KCA001 = '" + std::string(kind) +
                           "' and " + kRange)[0][0] +
           "'";
  };
  const std::string first = firstOf("43");
  const std::string returned = firstOf("44");
  const struct {
    const char* Reason;
    std::string Damage;     // what the repair sets out to put right
    std::string Meanwhile;  // what another program writes while it computes
  } cases[] = {
      {"a row to change was written again",
       "update JSKKCA set KCA020 = '0' where KCA001 = '43' and KCA002 = " + first,
       "update JSKKCA set KCA020 = '1' where KCA001 = '43' and KCA002 = " + first},
      {"a row was written where one is missing",
       "delete from JSKKCA where KCA001 = '44' and KCA002 = " + returned,
       "insert into JSKKCA (KCA001, KCA002, KCA003, KCA005, KCA043) values ('44', " + returned +
           ", '001', '20261102', '')"},
      {"a row to remove is gone",
       "insert into JSKKCA select * from JSKKCA where KCA001 = '43' and KCA002 = " + first,
       "delete from JSKKCA where KCA001 = '43' and KCA002 = " + first},
  };
  const auto lock = MakeLedgerLock(FDatabase.Target());
  TLockHolder tester;
  tester.User = "tester";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    ASSERT_EQ(Wait(Repost({})).Status, 0);
    FDatabase.Run(c.Damage);
    ASSERT_TRUE(lock->TryAcquire(tester));
    const TChild repair = Repair({"--wait", "400"});
    const bool waited = WaitsForTheLock(repair);
    FDatabase.Run(c.Meanwhile);
    const TRows written = Ledger();
    lock->Release();
    ASSERT_TRUE(waited) << ReadWholeFile(repair.Err);
    const TResult result = Wait(repair);
    EXPECT_EQ(result.Status, 1) << result.Err;
    EXPECT_NE(result.Err.find(kChanged), std::string::npos) << result.Err;
    EXPECT_EQ(Ledger(), written);
  }
}

TEST_P(RepairRaceTest, AStopSignalBeforeTheTransactionAppliesNothing) {
  FDatabase.Run("delete from JSKKCA where KCA001 = '44'");
  const TRows before = Ledger();
  const auto lock = MakeLedgerLock(FDatabase.Target());
  TLockHolder tester;
  tester.User = "tester";
  ASSERT_TRUE(lock->TryAcquire(tester));
  const TChild repair = Repair({"--wait", "400"});
  const bool waited = WaitsForTheLock(repair);
  kill(repair.Pid, SIGTERM);
  const TResult result = Wait(repair);
  lock->Release();
  ASSERT_TRUE(waited) << result.Err;
  EXPECT_EQ(result.Status, 128 + SIGTERM) << result.Err;
  EXPECT_EQ(Ledger(), before);
}

TEST_P(RepairRaceTest, AStopSignalDuringTheTransactionRollsItBack) {
  FDatabase.Run("delete from JSKKCA where KCA001 = '44'");
  FDatabase.Run("update JSKKCA set KCA020 = '0' where KCA001 = '43'");
  const TRows before = Ledger();
  // Held in its transaction: the removals and additions made, the changes not yet.
  const TChild repair = Repair({}, HoldBefore(1, "update JSKKCA"));
  const bool held = WaitUntilHeld(repair);
  kill(repair.Pid, SIGTERM);
  const TResult result = Wait(repair);
  ReleaseHold();
  ASSERT_TRUE(held);
  EXPECT_EQ(result.Status, 128 + SIGTERM) << result.Err;
  EXPECT_NE(result.Err.find("stopped by SIGTERM"), std::string::npos) << result.Err;
  EXPECT_NE(result.Err.find("the repair was rolled back"), std::string::npos) << result.Err;
  EXPECT_EQ(Ledger(), before);
}

// Of a range the repair rewrites, another connection sees the old rows or the new ones, never
// the rows of one statement without the next.
TEST_P(RepairRaceTest, AReaderSeesTheWholeRangeBeforeOrAfterNeverPartOfIt) {
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ASSERT_EQ(Wait(Repost({})).Status, 0);
    const std::string after = RowsOf("43") + ' ' + RowsOf("44") + ' ' + RowsOf("33");
    // Removals, additions and changes of every kind in the range, so that each statement
    // kind of the apply moves the counts or the sum.
    FDatabase.Run(std::string("delete from JSKKCA where KCA001 = '44' and ") + kRange + ";\n" +
                  "insert into JSKKCA select * from JSKKCA where KCA001 = '33' and " + kRange +
                  ";\n" + "update JSKKCA set KCA020 = '0' where KCA001 = '43' and " + kRange);
    const std::string before = RowsOf("43") + ' ' + RowsOf("44") + ' ' + RowsOf("33");
    const std::string sum =
        "select count(*), sum(case when KCA020 = '0' then 1 else 0 end) from "
        "JSKKCA where " +
        std::string(kRange);
    const auto state = [&] {
      const auto rows = FDatabase.Query(sum);
      return rows[0][0] + '/' + rows[0][1];
    };
    const std::string damaged = state();
    // Once for certain in the middle of its transaction, and at whatever moments the loop meets.
    const TChild repair = Repair({}, HoldBefore(1, "update JSKKCA"));
    const bool held = WaitUntilHeld(repair);
    const std::string amid = state();
    ReleaseHold();
    ASSERT_TRUE(held);
    EXPECT_EQ(amid, damaged) << "a reader saw part of the repair's transaction";
    std::set<std::string> seen;
    int status = 0;
    while (waitpid(repair.Pid, &status, WNOHANG) == 0) seen.insert(state());
    const std::string repaired = state();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadWholeFile(repair.Err);
    EXPECT_EQ(RowsOf("43") + ' ' + RowsOf("44") + ' ' + RowsOf("33"), after) << before;
    seen.erase(damaged);
    seen.erase(repaired);
    EXPECT_TRUE(seen.empty()) << "a reader saw " << *seen.begin() << " between " << damaged
                              << " and " << repaired;
    EXPECT_EQ(Ledger(), FRebuilt);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, RepairRaceTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
