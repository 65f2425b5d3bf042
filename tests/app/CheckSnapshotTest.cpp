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

// Enough returns and sales that their passes read lookups a window ahead, where a server reads
// them on a connection apart from the check's.
class CheckReadsApartTest : public TRepostChildren {
 protected:
  CheckReadsApartTest() : TRepostChildren(4000) {}
};

// What the passes look up in the other tables, wherever it is read, is as of the check's
// snapshot: the conversions deleted before the first pass reads its lines are not seen. What the
// returns and sales look up of the loan-outs' ledger rows is read from the copy: the wrong costs
// the ledger holds for those rows, which the check writes right into its copy, must not reach
// the returns and sales computed from them.
TEST_P(CheckReadsApartTest, OtherTablesAsOfTheSnapshotAndTheLedgerOnlyThroughTheCopy) {
  if (GetParam() == TBackend::PostgresOdbc)
    GTEST_SKIP() << "through PostgreSQL's ODBC driver the copy is made outside a transaction";
  if (GetParam() == TBackend::Mariadb)
    GTEST_SKIP() << "on MariaDB the check holds the rows it read: a delete of them waits for it";
  const std::string loanOuts =
      " from JSKKCA where KCA001 = '43' and KCA005 between '20261101' and '20261231'";
  std::string wrong = FDatabase.Query("select count(*)" + loanOuts).at(0).at(0);
  ASSERT_NE(wrong, "0");
  // As the summary groups it: 1,942.
  for (size_t at = wrong.size(); at > 3; at -= 3) wrong.insert(at - 3, ",");
  FDatabase.Run("update JSKKCA set KCA018 = '9', KCA019 = '9'" + loanOuts.substr(12));
  const std::vector<std::string> check{"check",    "--db", FDatabase.Target(), "--from",
                                       "20261101", "--to", "20261231",         "--quiet",
                                       "--limit",  "0"};
  const std::string onlyLoanOuts =
      "check finished: " + wrong + " rows would change (" + wrong + " changed, 0 added, 0 removed)";
  const TChild held = Start(check, HoldBefore(1, " select * from JSKKAA,JSKKAB"));
  const bool isHeld = WaitUntilHeld(held);
  if (isHeld) FDatabase.Run("delete from QZLDEC");
  ReleaseHold();
  const TResult result = Wait(held);
  ASSERT_TRUE(isHeld);
  EXPECT_EQ(result.Status, 3) << result.Err;
  EXPECT_NE(result.Err.find(onlyLoanOuts), std::string::npos) << result.Err;
  // What the deleted conversions change, as the next check sees it.
  const TResult next = Wait(Start(check));
  EXPECT_EQ(next.Status, 3) << next.Err;
  EXPECT_EQ(next.Err.find(onlyLoanOuts), std::string::npos) << next.Err;
}

INSTANTIATE_TEST_SUITE_P(Backends, CheckReadsApartTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
