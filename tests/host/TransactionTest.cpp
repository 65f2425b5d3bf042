// One transaction around many statements: commit keeps, rollback restores, and open selects
// read the rows they started with across the writes inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "host/db/sqlite/TSqliteDatabase.h"
#include "platform/EDatabaseError.h"
#include "tests/support/TBackendName.h"
#include "tests/support/TTestDatabase.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

const std::string kLedger = "select KCA001, KCA002 from JSKKCA order by KCA002";
const TRows kFixtureLedger{{"43", "L1"}, {"43", "L2"}, {"43", "L3"}, {"43", "L4"}, {"44", "R1"}};

class TransactionTest : public testing::TestWithParam<TBackend> {
 protected:
  void SetUp() override {
    Db.RunFile(FixturePath("host-company.sql"));
    Db.RunFile(FixturePath("host-datasets.sql"));
  }

  // Writes of the kind a run makes: a delete of one kind, inserts in its place.
  void RewriteKind43() {
    Writer->Execute("delete from JSKKCA where KCA001 = '43'");
    Writer->Execute("insert into JSKKCA (KCA001, KCA002) values ('43', 'N1')");
    Writer->Execute("insert into JSKKCA (KCA001, KCA002) values ('43', 'N2')");
  }

  static TRows ReadAll(TDataSet& data) { return RowsOf(data); }

  TTestDatabase Db{GetParam()};
  // The connection that writes; Db's own connection looks on from outside.
  std::unique_ptr<TDatabase> Writer = OpenDatabase(Db.Target());
};

TEST_P(TransactionTest, CommitKeepsTheWritesAndRollbackRestoresTheRows) {
  const TRows rewritten{{"43", "N1"}, {"43", "N2"}, {"44", "R1"}};
  const struct {
    const char* Label;
    bool Commit;
    TRows After;
  } cases[] = {{"commit", true, rewritten}, {"rollback", false, kFixtureLedger}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    Writer->Begin();
    RewriteKind43();
    auto inside = Writer->Open(kLedger);
    EXPECT_EQ(ReadAll(*inside), rewritten);
    EXPECT_EQ(Db.Query(kLedger), kFixtureLedger) << "seen from outside before the end";
    if (c.Commit) {
      Writer->Commit();
    } else {
      Writer->Rollback();
    }
    EXPECT_EQ(Db.Query(kLedger), c.After);
    auto after = Writer->Open(kLedger);
    EXPECT_EQ(ReadAll(*after), c.After);
    Db.Run("delete from JSKKCA");
    Db.RunFile(FixturePath("host-company.sql"));
  }
}

TEST_P(TransactionTest, OpenSelectsReadTheRowsTheyStartedWithAcrossTheWrites) {
  const TRows items{{"A1"}, {"A2"}, {"A3"}, {"A4"}};
  // Unsorted, so the select steps through the very table being written.
  const std::string streaming = "select KCA001, KCA002 from JSKKCA";
  // One opened before the transaction, one inside it on the table written, one on another.
  auto before = Writer->Open(kLedger);
  before->Next();
  Writer->Begin();
  auto ledger = Writer->Open(streaming);
  TRows seen{{TField(*ledger, 0).AsString(), TField(*ledger, 1).AsString()}};
  auto other = Writer->Open("select DEA001 from QZLDEA order by DEA001");
  ledger->Next();
  other->Next();
  RewriteKind43();
  Writer->Execute("insert into JSKKCA (KCA001, KCA002) values ('44', 'R0')");

  for (auto& row : ReadAll(*ledger)) seen.push_back(std::move(row));
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, kFixtureLedger);
  EXPECT_EQ(ReadAll(*other), TRows(items.begin() + 1, items.end()));
  EXPECT_EQ(ReadAll(*before), TRows(kFixtureLedger.begin() + 1, kFixtureLedger.end()));

  // Still open when the transaction ends, a select goes on with its rows.
  auto acrossCommit = Writer->Open("select DEA001 from QZLDEA order by DEA001");
  Writer->Commit();
  Db.Run("delete from QZLDEA where DEA001 = 'A4'");
  EXPECT_EQ(ReadAll(*acrossCommit), items);
  EXPECT_EQ(Db.Query("select count(*) from JSKKCA"), (TRows{{"4"}}));
}

TEST_P(TransactionTest, MisplacedCallsAreRefusedOrHarmless) {
  EXPECT_THROW(Writer->Commit(), EDatabaseError);
  EXPECT_NO_THROW(Writer->Rollback()) << "nothing open: nothing to undo";
  Writer->Begin();
  EXPECT_THROW(Writer->Begin(), EDatabaseError);
  Writer->Execute("delete from JSKKCA");
  Writer->Rollback();
  EXPECT_EQ(Db.Query(kLedger), kFixtureLedger);
  // A fresh transaction after the rollback works as the first did.
  Writer->Begin();
  Writer->Execute("delete from JSKKCA where KCA001 = '44'");
  Writer->Commit();
  EXPECT_EQ(Db.Query(kLedger), TRows(kFixtureLedger.begin(), kFixtureLedger.end() - 1));
}

// An open transaction keeps SQLite's one write lock: another connection's write fails after its
// busy timeout, and its message says what to wait for instead of only "database is locked".
TEST_P(TransactionTest, AWriteThatFindsTheDatabaseLockedSaysWhy) {
  if (GetParam() != TBackend::Sqlite) GTEST_SKIP() << "the server locks rows, not the database";
  Writer->Begin();
  Writer->Execute("delete from JSKKCA where KCA001 = '44'");
  // A short wait of its own, so the test does not sit through the default one.
  std::unique_ptr<TDatabase> impatient =
      OpenSqliteDatabase(Db.Target(), TSqliteOpen::Existing, std::chrono::milliseconds(150));
  try {
    impatient->Execute("insert into JSKKCA (KCA001, KCA002) values ('43', 'N9')");
    ADD_FAILURE() << "the write went through another connection's transaction";
  } catch (const EDatabaseError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("database is locked (another connection kept it locked for writing"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("insert into JSKKCA"), std::string::npos) << text;
    EXPECT_NE(text.find("for over 150 ms,"), std::string::npos) << "the wait it had: " << text;
  }
  Writer->Rollback();
  EXPECT_EQ(Db.Query(kLedger), kFixtureLedger);
}

INSTANTIATE_TEST_SUITE_P(Backends, TransactionTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
