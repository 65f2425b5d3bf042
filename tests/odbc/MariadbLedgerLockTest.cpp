// The ledger's lock on MariaDB: a named lock of the session the run writes through. One holder
// at a time, on any session to the same database; and when the server ends that session, the
// lock is lost and nothing more is written through it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/db/TLedgerLock.h"
#include "platform/EDatabaseError.h"
#include "tests/odbc/TMariadbDatabase.h"

namespace {

TLockHolder Tester() {
  TLockHolder holder;
  holder.User = "tester";
  return holder;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(MariadbLedgerLockTest, OneHolderAtATimeOnAnySessionOfTheDatabase) {
  SKIP_WITHOUT_MARIADB();
  TMariadbDatabase db;
  std::unique_ptr<TLedgerLock> first = db.Database().LedgerLock();
  ASSERT_TRUE(first->TryAcquire(Tester()));
  std::unique_ptr<TDatabase> other = db.Open();
  std::unique_ptr<TLedgerLock> second = other->LedgerLock();
  EXPECT_FALSE(second->TryAcquire(Tester()));
  std::unique_ptr<TLedgerLock> apart = MakeLedgerLock(db.Target());
  EXPECT_FALSE(apart->TryAcquire(Tester()));
  EXPECT_TRUE(Contains(apart->HeldBy(), "root@")) << apart->HeldBy();
  // Another database's ledger is another lock.
  TMariadbDatabase elsewhere;
  std::unique_ptr<TLedgerLock> theirs = elsewhere.Database().LedgerLock();
  EXPECT_TRUE(theirs->TryAcquire(Tester()));
  first->Confirm();
  first->Release();
  EXPECT_TRUE(second->TryAcquire(Tester()));
}

TEST(MariadbLedgerLockTest, ALockWhoseSessionEndedIsLostAndNothingMoreIsWritten) {
  SKIP_WITHOUT_MARIADB();
  TMariadbDatabase db;
  db.Database().Execute("create table W (I integer)");
  std::unique_ptr<TLedgerLock> lock = db.Database().LedgerLock();
  ASSERT_TRUE(lock->TryAcquire(Tester()));
  const std::string session = db.Query("select connection_id()").at(0).at(0);
  std::unique_ptr<TDatabase> admin = db.Open();
  admin->Execute("kill connection " + session);
  try {
    db.Database().Execute("insert into W values (1)");
    ADD_FAILURE() << "a write went through on the ended session";
  } catch (const EDatabaseError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("the ledger's lock was lost"))
        << error.what();
  }
  EXPECT_THROW(lock->Confirm(), EDatabaseError);
  EXPECT_THROW(lock->Confirm(), EDatabaseError);  // lost stays lost
  EXPECT_EQ(TMariadbDatabase::QueryOn(*admin, "select count(*) from W"), (TRows{{"0"}}));
  std::unique_ptr<TLedgerLock> next = admin->LedgerLock();
  EXPECT_TRUE(next->TryAcquire(Tester()));

  // Let go, the database goes on on a new session with the session's settings, and the lock is
  // taken again there once the other holder lets go (the window's next run).
  lock->Release();
  db.Database().Execute("insert into W values (2)");
  EXPECT_EQ(db.Query("select \"I\" || '' from W where @@sql_mode like '%ANSI_QUOTES%'"),
            (TRows{{"2"}}));
  EXPECT_FALSE(lock->TryAcquire(Tester()));
  next->Release();
  ASSERT_TRUE(lock->TryAcquire(Tester()));
  EXPECT_NO_THROW(lock->Confirm());
  EXPECT_FALSE(admin->LedgerLock()->TryAcquire(Tester()));
}

}  // namespace
