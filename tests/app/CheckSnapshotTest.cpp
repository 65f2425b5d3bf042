// What a check compares: the ledger as its passes read it, whatever another session writes
// meanwhile, on each backend.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/TRepostChildren.h"
#include "tests/support/TBackendName.h"

namespace {

class CheckSnapshotTest : public TRepostChildren {};

// A row another session writes into the range while the check computes is neither in the copy
// nor in the ledger it is compared with; the next check finds it.
TEST_P(CheckSnapshotTest, ARowWrittenMeanwhileIsLeftToTheNextCheck) {
  const std::vector<std::string> check{"check",    "--db", FDatabase.Target(), "--from",
                                       "20261101", "--to", "20261231",         "--quiet",
                                       "--limit",  "0"};
  const TChild held = Start(check, HoldBefore(1, "select coalesce(KCA001,"));
  const bool isHeld = WaitUntilHeld(held);
  if (isHeld) {
    FDatabase.Run(
        "insert into JSKKCA (KCA001, KCA002, KCA003, KCA005, KCA043) values "
        "('43', 'LOZ', '001', '20261115', '')");
  }
  ReleaseHold();
  const TResult result = Wait(held);
  ASSERT_TRUE(isHeld);
  EXPECT_EQ(result.Status, 0) << result.Err;
  const TResult next = Wait(Start(check));
  EXPECT_EQ(next.Status, 3) << next.Err;
  EXPECT_NE(next.Err.find("check finished: 1 row would change (0 changed, 0 added, 1 removed)"),
            std::string::npos)
      << next.Err;
}

INSTANTIATE_TEST_SUITE_P(Backends, CheckSnapshotTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
