// Selects sent ahead on MariaDB: those of tables a pass only reads go to a session apart; one
// of the table it writes, where the pass locks only its own rows, is answered as the pass's own
// session answers it, even when another session has changed the row since the pass's snapshot.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/odbc/TMariadbDatabase.h"
#include "tests/support/TTestDatabase.h"

namespace {

class MariadbReadApartTest : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_MARIADB();
    FDb = std::make_unique<TMariadbDatabase>();
    FDb->Database().Execute("create table SRC (K varchar(20), Q varchar(20))");
    FDb->Database().Execute("create table DST (K varchar(20), D varchar(20))");
    FDb->Database().Execute("create index ix_DST_D on DST (D)");
    FDb->Database().Execute("insert into SRC values ('a', '1')");
    FDb->Database().Execute("insert into DST values ('a', 'd1'), ('b', 'd2')");
    FOther = FDb->Open();
    FOther->Execute("set session innodb_lock_wait_timeout = 1");
  }
  std::unique_ptr<TMariadbDatabase> FDb;
  std::unique_ptr<TDatabase> FOther;
};

TEST_F(MariadbReadApartTest, AReadOfTheWrittenTableSeesThePassesSnapshot) {
  TDatabase& db = FDb->Database();
  db.BeginPass({{"SRC"}, {"DST"}, {"DST", "D", "d1"}});
  db.Execute("insert into DST values ('c', 'd1')");
  // The pass's snapshot is taken; then another session changes a row of another kind.
  EXPECT_EQ(FDb->Query("select K from DST where D = 'd2'"), (TRows{{"b"}}));
  FOther->Execute("update DST set K = 'changed' where D = 'd2'");
  const std::vector<std::string> selects{
      "select Q from SRC where K = 'a'", "select K from DST where D = 'd2'",
      "select count(*) from DST where D = 'd1'", "select K from \"DST\" where D = 'd2'"};
  const std::unique_ptr<TDatabase::TPendingAnswers> pending = db.SendAhead(selects);
  ASSERT_TRUE(pending->Sent());
  std::vector<std::unique_ptr<TDataSet>> answers = pending->Take();
  ASSERT_EQ(answers.size(), selects.size());
  for (const auto& answer : answers) ASSERT_TRUE(answer);
  EXPECT_EQ(RowsOf(*answers[0]), (TRows{{"1"}}));
  EXPECT_EQ(RowsOf(*answers[1]), (TRows{{"b"}})) << "as the pass's own session reads it";
  EXPECT_EQ(RowsOf(*answers[2]), (TRows{{"2"}})) << "the pass's own insert is seen";
  EXPECT_EQ(RowsOf(*answers[3]), (TRows{{"b"}})) << "named in quotes";
  db.EndPass();
}

TEST_F(MariadbReadApartTest, NothingGoesApartInACallersTransaction) {
  TDatabase& db = FDb->Database();
  db.Begin();
  db.Execute("delete from SRC");
  EXPECT_FALSE(db.SendAhead({"select count(*) from SRC"})->Sent());
  db.BeginPass({{"SRC"}, {"DST"}, {}});
  EXPECT_FALSE(db.SendAhead({"select count(*) from SRC"})->Sent());
  db.EndPass();
  db.Rollback();
  // Outside any transaction a select goes apart and sees what is committed.
  const std::unique_ptr<TDatabase::TPendingAnswers> pending =
      db.SendAhead({"select count(*) from SRC"});
  ASSERT_TRUE(pending->Sent());
  std::vector<std::unique_ptr<TDataSet>> answers = pending->Take();
  ASSERT_EQ(answers.size(), 1U);
  ASSERT_TRUE(answers[0]);
  EXPECT_EQ(RowsOf(*answers[0]), (TRows{{"1"}}));
}

}  // namespace
