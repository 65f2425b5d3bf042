// erphost repair started while another run re-posts the same range: it computes only once that
// run has let the ledger go, from what that run left, and applies nothing computed before.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/db/TLedgerLock.h"
#include "tests/app/TRepostChildren.h"
#include "tests/support/TBackendName.h"

namespace {

constexpr const char* kRange = "KCA005 >= '20261101' and KCA005 <= '20261231'";

class RepairBesideRunTest : public TRepostChildren {};

// Waits until the child says it waits for the lock another run holds.
bool WaitsForTheLock(const TChild& child) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ReadWholeFile(child.Err).find("waiting up to") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_P(RepairBesideRunTest, ARepairWaitingForARunComputesFromWhatTheRunLeft) {
  // The other run, as the test plays it: it holds the lock, has deleted the loan-out rows of the
  // range and not yet written them again, which the return rows are valued from.
  const auto lock = MakeLedgerLock(FDatabase.Target());
  TLockHolder other;
  other.User = "other";
  ASSERT_TRUE(lock->TryAcquire(other));
  FDatabase.Run(std::string("create table LOANOUTROWS as select * from JSKKCA where KCA001 = "
                            "'43' and ") +
                kRange);
  FDatabase.Run(std::string("delete from JSKKCA where KCA001 = '43' and ") + kRange);
  const TChild repair = Start({"repair", "--db", FDatabase.Target(), "--from", "20261101", "--to",
                               "20261231", "--kinds", "44", "--wait", "400", "--quiet"});
  const bool waited = WaitsForTheLock(repair);
  // The other run writes them again and ends.
  FDatabase.Run("insert into JSKKCA select * from LOANOUTROWS");
  FDatabase.Run("drop table LOANOUTROWS");
  lock->Release();
  ASSERT_TRUE(waited) << ReadWholeFile(repair.Err);
  const TResult result = Wait(repair);
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(Ledger(), FRebuilt) << "the repair applied what it computed from the half-done run";
}

INSTANTIATE_TEST_SUITE_P(Backends, RepairBesideRunTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
