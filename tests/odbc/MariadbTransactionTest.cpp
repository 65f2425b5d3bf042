// Transactions on MariaDB through ODBC: what Rollback and a group's rollback undo, and a pass
// that holds every other session's writes of its tables off until it ends. The other session
// waits at most a second for a row lock, so a write held off fails at once instead of waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "host/db/TPrivateCopy.h"
#include "platform/EDatabaseError.h"
#include "tests/odbc/TMariadbDatabase.h"
#include "tests/support/ServerLockWait.h"

namespace {

class MariadbTransactionTest : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_MARIADB();
    FDb = std::make_unique<TMariadbDatabase>();
    FDb->Database().Execute("create table SRC (K varchar(20), Q double)");
    FDb->Database().Execute("create table DST (K varchar(20), D varchar(20))");
    FDb->Database().Execute("create index ix_DST_D on DST (D)");
    FDb->Database().Execute("insert into SRC values ('a', 1), ('b', 2)");
    FDb->Database().Execute("insert into DST values ('a', 'd1'), ('b', 'd2')");
    FOther = FDb->Open();
    FOther->Execute("set session innodb_lock_wait_timeout = 1");
  }
  // Whether the other session's statement had to wait for a lock held here.
  bool HeldOff(const std::string& sql) {
    try {
      FOther->Execute(sql);
      return false;
    } catch (const EDatabaseError& error) {
      EXPECT_NE(std::string(error.what()).find("Lock wait timeout"), std::string::npos)
          << error.what();
      return true;
    }
  }
  std::unique_ptr<TMariadbDatabase> FDb;
  std::unique_ptr<TDatabase> FOther;
};

TEST_F(MariadbTransactionTest, RollbackUndoesAndCommitKeeps) {
  TDatabase& db = FDb->Database();
  db.Begin();
  db.Execute("delete from SRC");
  EXPECT_EQ(FDb->Query("select count(*) from SRC"), (TRows{{"0"}}));
  db.Rollback();
  EXPECT_EQ(FDb->Query("select count(*) from SRC"), (TRows{{"2"}}));
  db.Begin();
  db.Execute("delete from SRC where K = 'a'");
  db.Commit();
  EXPECT_EQ(TMariadbDatabase::QueryOn(*FOther, "select K from SRC"), (TRows{{"b"}}));
  // Outside a transaction every statement takes effect on its own.
  db.Execute("delete from SRC");
  EXPECT_EQ(TMariadbDatabase::QueryOn(*FOther, "select count(*) from SRC"), (TRows{{"0"}}));
}

TEST_F(MariadbTransactionTest, APassHoldsOffOtherWritersOfItsTablesUntilItEnds) {
  TDatabase& db = FDb->Database();
  // An index that holds K but not Q, through which the server would rather count SRC's rows.
  db.Execute("create index ix_SRC_K on SRC (K)");
  TDatabase::TPassTables tables{{"SRC"}, {"DST"}, {"DST", "d", "d1"}};
  db.BeginPass(tables);
  db.Execute("delete from DST where D = 'd1'");
  EXPECT_TRUE(HeldOff("insert into SRC values ('c', 3)"));
  EXPECT_TRUE(HeldOff("update SRC set Q = 9 where K = 'b'"));
  EXPECT_TRUE(HeldOff("update SRC set Q = 9 where Q = 2")) << "a row found without the index";
  EXPECT_TRUE(HeldOff("delete from SRC where K = 'a'"));
  EXPECT_TRUE(HeldOff("insert into DST values ('x', 'd1')"));
  // Rows of the written table outside the pass's own are not its business.
  EXPECT_FALSE(HeldOff("insert into DST values ('y', 'd9')"));
  // Reading is never held off.
  EXPECT_EQ(TMariadbDatabase::QueryOn(*FOther, "select count(*) from SRC"), (TRows{{"2"}}));
  db.Execute("insert into DST select K, 'd1' from SRC");
  db.EndPass();
  EXPECT_FALSE(HeldOff("insert into SRC values ('c', 3)"));
  EXPECT_EQ(TMariadbDatabase::QueryOn(*FOther, "select K from DST where D = 'd1' order by K"),
            (TRows{{"a"}, {"b"}}));
}

// A pass that waits for a row the other session holds, while holding rows that session then
// asks for, is the deadlock's victim (the other session has written more) and the server rolls
// its transaction back. What it loses decides the outcome: nothing (a pass of its own, the
// first pass of an all-or-nothing run) and it begins again, holding everything once the other
// session commits; a caller's earlier write, and the pass fails saying so.
TEST_F(MariadbTransactionTest, APassThatLosesADeadlockBeginsAgainUnlessItsTransactionHadWritten) {
  const struct {
    bool CallersTransaction;
    bool WroteBefore;
    const char* Label;
  } cases[] = {
      {false, false, "a pass of its own"},
      {true, false, "the first pass of a caller's transaction, before any write"},
      {true, true, "a caller's transaction that had written"},
  };
  TDatabase& db = FDb->Database();
  db.Execute("create table HEAVY (N int)");
  db.Execute("insert into HEAVY select seq from seq_1_to_500");
  const int session = ServerSessionId(db, TBackend::Mariadb);
  TLockWaitWatch watch(FDb->Target(), TBackend::Mariadb);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    db.Execute("update SRC set Q = 1 where K = 'a'");
    FOther->Begin();
    // The heavier side, which InnoDB does not choose as the victim: an update of rows that are
    // there writes undo for each (an insert into an empty table may write one record for all).
    FOther->Execute("update HEAVY set N = N + 1");
    FOther->Execute("update SRC set Q = Q + 1 where K = 'a'");
    if (c.CallersTransaction) db.Begin();
    if (c.WroteBefore) db.Execute("insert into DST values ('w', 'd5')");
    std::string failure;
    std::thread pass([&] {
      try {
        db.BeginPass({{"SRC"}, {"DST"}, {"DST", "d", "d1"}});
      } catch (const EDatabaseError& error) {
        failure = error.what();
      }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Until the pass waits for the other session's row of SRC, having locked the ledger's.
    bool waits = false;
    std::string waitsFor;
    const auto onSrc = [](const std::string& lock) {
      return lock.find(".\"SRC\"") != std::string::npos || lock.find(".`SRC`") != std::string::npos;
    };
    while (!(waits = onSrc(waitsFor = watch.WaitsFor(session))) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The pass holds the ledger's rows; asking for them closes the circle.
    if (waits) FOther->Execute("update DST set K = K where D = 'd1'");
    FOther->Commit();
    pass.join();
    ASSERT_TRUE(waits) << "the pass never waited for the other session's row of SRC; last seen "
                          "waiting for: "
                       << waitsFor;
    if (c.WroteBefore) {
      // Whether the earlier write is still there, for a pass that ended otherwise than expected.
      const auto whatHappened = [&] {
        return "; the earlier write is " +
               FDb->Query("select count(*) from DST where K = 'w'").at(0).at(0) +
               " row(s) in the transaction";
      };
      ASSERT_NE(failure.find("SQLSTATE 40001"), std::string::npos) << failure << whatHappened();
      EXPECT_NE(failure.find("the server rolled back the whole transaction: nothing of it is kept"),
                std::string::npos)
          << failure;
      EXPECT_FALSE(db.InPass());
      db.Rollback();  // over already: nothing to undo
      EXPECT_EQ(FDb->Query("select count(*) from DST where K = 'w'"), (TRows{{"0"}}));
    } else {
      ASSERT_EQ(failure, "");
      ASSERT_TRUE(db.InPass());
      EXPECT_EQ(FDb->Query("select Q from SRC where K = 'a'"), (TRows{{"2"}}))
          << "the pass sees what the other session committed";
      db.EndPass();
      if (c.CallersTransaction) db.Commit();
    }
  }
}

TEST_F(MariadbTransactionTest, AGroupInsideAPassRollsBackAloneAndRollbackPassUndoesAll) {
  TDatabase& db = FDb->Database();
  db.BeginPass({{"SRC"}, {"DST"}, {}});
  db.Execute("delete from DST where D = 'd1'");
  db.BeginGroup();
  db.Execute("insert into DST values ('g1', 'd1')");
  db.CommitGroup();
  db.BeginGroup();
  db.Execute("insert into DST values ('g2', 'd1')");
  db.RollbackGroup();
  EXPECT_EQ(FDb->Query("select K from DST where D = 'd1'"), (TRows{{"g1"}}));
  db.EndPass();
  EXPECT_EQ(TMariadbDatabase::QueryOn(*FOther, "select K from DST order by K"),
            (TRows{{"b"}, {"g1"}}));

  db.BeginPass({{"SRC"}, {"DST"}, {}});
  db.Execute("delete from DST");
  db.RollbackPass();
  EXPECT_EQ(FDb->Query("select count(*) from DST"), (TRows{{"2"}}));
}

// Inside a transaction inserts go out many rows at a time; a check constraint refuses one, and
// the failure names that row's own insert, raised with the next statement: the rows before it
// were written, it and those after it took no effect.
TEST_F(MariadbTransactionTest, ARefusedRowOfABatchIsNamedByItsOwnInsert) {
  TDatabase& db = FDb->Database();
  db.Execute("alter table DST add constraint k3_is_refused check (K <> 'k3')");
  db.BeginPass({{"SRC"}, {"DST"}, {}});
  for (int i = 1; i <= 5; ++i)
    db.Execute("insert into DST (K, D) values ('k" + std::to_string(i) + "', 'it''s \\')");
  try {
    db.Open("select count(*) from DST");
    ADD_FAILURE() << "the refused row went unnoticed";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(error.Statement(), "insert into DST (K, D) values ('k3', 'it''s \\')");
    EXPECT_NE(std::string(error.what()).find("k3_is_refused"), std::string::npos) << error.what();
    EXPECT_TRUE(error.Deferred());
    EXPECT_EQ(error.Behind(), 3);
  }
  EXPECT_EQ(FDb->Query("select K, D from DST where K like 'k%' order by K"),
            (TRows{{"k1", "it's \\"}, {"k2", "it's \\"}}));
  db.RollbackPass();
  EXPECT_EQ(FDb->Query("select count(*) from DST"), (TRows{{"2"}}));
}

// A private copy is found by the table's name; the table as it stood stays readable beside it.
TEST_F(MariadbTransactionTest, APrivateCopyHidesTheTableFromThisSessionOnly) {
  TDatabase& db = FDb->Database();
  {
    std::unique_ptr<TPrivateCopy> copy = db.PrivateCopy("DST");
    db.Execute("delete from DST");
    db.Execute("insert into DST values ('c', 'd3')");
    EXPECT_EQ(FDb->Query("select K from DST"), (TRows{{"c"}}));
    EXPECT_EQ(FDb->Query("select K from " + copy->Original() + " order by K"),
              (TRows{{"a"}, {"b"}}));
    EXPECT_EQ(TMariadbDatabase::QueryOn(*FOther, "select count(*) from DST"), (TRows{{"2"}}));
    copy->Drop();
  }
  EXPECT_EQ(FDb->Query("select K from DST order by K"), (TRows{{"a"}, {"b"}}));
}

}  // namespace
