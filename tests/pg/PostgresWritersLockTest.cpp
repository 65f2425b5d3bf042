// The ledger's lock held by the session a PostgreSQL database writes through: every write of a
// run goes there, large selects stream elsewhere, and once that session ends nothing more is
// written until the lock is let go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/db/TLedgerLock.h"
#include "platform/EDatabaseError.h"
#include "tests/pg/TPostgresTest.h"
#include "tests/support/TTestDatabase.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

constexpr const char* kLockSession =
    "select pid from pg_locks where locktype = 'advisory' and granted and classid = 1246971723 "
    "and objid = 1128415553 and database = (select oid from pg_database where datname = "
    "current_database())";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class PostgresWritersLockTest : public TPostgresTest {
 protected:
  void SetUp() override {
    TPostgresTest::SetUp();
    if (IsSkipped()) return;
    // More source lines than one window of a select holds.
    Database().Execute(
        "insert into JSKKAB (KAB001, KAB002) select 'S' || lpad(g::text, 4, '0'), '1' from "
        "generate_series(1, 600) as g");
    FLock = Database().LedgerLock();
    TLockHolder holder;
    holder.User = "tester";
    ASSERT_TRUE(FLock->TryAcquire(holder));
  }

  // Asked on a connection of its own: what other users of the database see.
  TRows Others(const std::string& sql) {
    const auto other = OpenDatabase(Db->Target(), TOpenMode::MustExist);
    TRows rows;
    for (auto data = other->Open(sql); !data->Eof(); data->Next()) {
      rows.emplace_back();
      for (int i = 0; i < data->FieldCount(); ++i)
        rows.back().push_back(TField(*data, i).AsString());
    }
    return rows;
  }

  std::unique_ptr<TLedgerLock> FLock;
};

// A pass as the job runs it: a large source select read row by row while each row is looked up
// and written. Each row records the session that wrote it.
TEST_F(PostgresWritersLockTest, EveryWriteGoesThroughTheSessionHoldingTheLock) {
  for (const bool atomic : {false, true}) {
    SCOPED_TRACE(atomic ? "in a transaction" : "each statement on its own");
    Database().Execute("delete from JSKKCA");
    if (atomic) Database().Begin();
    auto source = Database().Open("select KAB001 from JSKKAB order by KAB001");
    int rows = 0;
    for (; !source->Eof(); source->Next()) {
      Database().Execute("insert into JSKKCA (KCA001, KCA002, KCA003) values ('43', '" +
                         source->FieldByName("KAB001").AsString() + "', pg_backend_pid())");
      EXPECT_FALSE(Database()
                       .Open("select KCA003 from JSKKCA where KCA002 = '" +
                             source->FieldByName("KAB001").AsString() + "'")
                       ->Eof());
      // Now and then a select as large as the source, read to its end.
      if (++rows % 200 == 0) {
        int seen = 0;
        for (auto ledger = Database().Open("select KCA002 from JSKKCA"); !ledger->Eof();
             ledger->Next())
          ++seen;
        EXPECT_EQ(seen, rows);
      }
    }
    EXPECT_EQ(rows, 600);
    if (atomic) Database().Commit();
    Database().Flush();
    EXPECT_EQ(Others("select distinct KCA003 from JSKKCA"), Others(kLockSession));
    EXPECT_EQ(Others("select count(*) from JSKKCA"), (TRows{{"600"}}));
  }
}

// The session ended while a select streams elsewhere: the write then on its way is the last
// that can take effect, every statement after it fails naming the lost lock instead of going
// to another connection, and once the lock is let go the database works as before.
TEST_F(PostgresWritersLockTest, OnceItsSessionEndsNothingMoreIsWritten) {
  auto source = Database().Open("select KAB001 from JSKKAB");
  Database().Execute("insert into JSKKCA (KCA001) values ('before')");
  Database().Flush();
  Others("select pg_terminate_backend(pid, 5000) from (" + std::string(kLockSession) + ") as l");
  for (int statement = 0; statement < 3; ++statement) {
    SCOPED_TRACE("statement " + std::to_string(statement));
    try {
      Database().Execute("insert into JSKKCA (KCA001) values ('after')");
      Database().Open("select count(*) from JSKKCA where KCA001 = 'after'");
      ADD_FAILURE() << "the statements went through";
    } catch (const EDatabaseError& error) {
      EXPECT_TRUE(Contains(error.what(), "the ledger's lock was lost")) << error.what();
    }
  }
  source.reset();
  EXPECT_THROW(FLock->Confirm(), EDatabaseError);
  EXPECT_EQ(Others("select KCA001 from JSKKCA"), (TRows{{"before"}}));

  FLock->Release();
  Database().Execute("insert into JSKKCA (KCA001) values ('released')");
  Database().Flush();
  EXPECT_EQ(Others("select count(*) from JSKKCA"), (TRows{{"2"}}));
  TLockHolder holder;
  holder.User = "tester";
  ASSERT_TRUE(FLock->TryAcquire(holder));
  EXPECT_NO_THROW(FLock->Confirm());
}

}  // namespace
