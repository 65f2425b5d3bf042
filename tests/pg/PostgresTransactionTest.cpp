// Transactions the host opens on the PostgreSQL server: all statements on one connection, large
// selects read through cursors between the writes, and what Commit and Rollback leave.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/QuotedStr.h"
#include "platform/EDatabaseError.h"
#include "tests/pg/TPostgresTest.h"
#include "tests/support/TTestDatabase.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class PostgresTransactionTest : public TPostgresTest {
 protected:
  // Counted on a connection of its own: what other users of the database see.
  std::string SeenByOthers(const std::string& table) {
    auto other = Db->MakeSession();
    return other->OpenQueryDataSet("select count(*) as N from " + table, 0)
        ->FieldByName("N")
        .AsString();
  }
};

TEST_F(PostgresTransactionTest, CommitKeepsAndRollbackRestores) {
  Database().Execute("insert into QZLDDA (DDA001) values ('BEFORE')");
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    Database().Begin();
    Database().Execute("insert into QZLDDA (DDA001) values ('IN')");
    Database().Execute("delete from QZLDDA where DDA001 = 'BEFORE'");
    EXPECT_EQ(Database().Open("select count(*) as N from QZLDDA")->FieldByName("N").AsString(),
              "1");
    EXPECT_EQ(SeenByOthers("QZLDDA"), "1");  // BEFORE only: nothing shows before the commit
    if (commit) {
      Database().Commit();
      EXPECT_EQ(Db->Query("select DDA001 from QZLDDA"), (TRows{{"IN"}}));
      Database().Execute("delete from QZLDDA");
      Database().Execute("insert into QZLDDA (DDA001) values ('BEFORE')");
    } else {
      Database().Rollback();
      EXPECT_EQ(Db->Query("select DDA001 from QZLDDA"), (TRows{{"BEFORE"}}));
    }
  }
  // Back in autocommit: each statement shows at once.
  Database().Execute("insert into QZLDDA (DDA001) values ('AFTER')");
  EXPECT_EQ(SeenByOthers("QZLDDA"), "2");
}

// A pass reads its source lines while it writes a ledger row per line and looks rows up: all of
// it inside the one transaction, the select not held whole.
TEST_F(PostgresTransactionTest, ASelectReadsBetweenTheWritesOfItsTransaction) {
  const int lines = 1000;  // several fetches' worth
  Database().Execute(
      "insert into JSKKAB (KAB001, KAB002, KAB007) select 'S' || lpad(g::text, 4, '0'), '1', g "
      "from generate_series(1, " +
      std::to_string(lines) + ") as g");
  Database().Begin();
  auto source = Database().Open("select KAB001, KAB007 from JSKKAB order by KAB001;");
  EXPECT_EQ(source->RecordCount(), lines);
  int read = 0;
  for (; !source->Eof(); source->Next()) {
    ++read;
    ASSERT_EQ(source->FieldByName("KAB007").AsInteger(), read);
    Database().Execute("insert into JSKKCA (KCA001, KCA002) values ('43', " +
                       QuotedStr(source->FieldByName("KAB001").AsString()) + ")");
    // Lookups left half read, and read to their end, give their cursors back.
    auto mine = Database().Open("select KCA002 from JSKKCA order by KCA002");
    ASSERT_EQ(mine->FieldByName("KCA002").AsString(), "S0001");
    if (read % 100 == 0) {
      int rows = 0;
      for (; !mine->Eof(); mine->Next()) ++rows;
      ASSERT_EQ(rows, read);
      EXPECT_EQ(SeenByOthers("JSKKCA"), "0");
    }
  }
  EXPECT_EQ(read, lines);
  source->First();
  EXPECT_EQ(source->FieldByName("KAB001").AsString(), "S0001");
  auto none = Database().Open("select KCA001 as Kind from JSKKCA where KCA001 = 'none'");
  EXPECT_TRUE(none->Eof());
  EXPECT_EQ(none->FieldName(0), "KIND");
  Database().Commit();
  EXPECT_EQ(SeenByOthers("JSKKCA"), std::to_string(lines));
}

TEST_F(PostgresTransactionTest, AFailedStatementFailsTheCommitAndKeepsNothing) {
  Database().Begin();
  Database().Execute("insert into QZLDDA (DDA001) values ('KEPT?')");
  Database().Execute("insert into NOSUCH (a) values ('1')");
  try {
    Database().Flush();
    FAIL() << "the failed insert was not reported";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(error.Statement(), "insert into NOSUCH (a) values ('1')");
    EXPECT_TRUE(Contains(error.what(), "nosuch")) << error.what();
  }
  try {
    Database().Commit();
    FAIL() << "the commit succeeded";
  } catch (const EDatabaseError& error) {
    EXPECT_TRUE(Contains(error.what(), "rolled back")) << error.what();
  }
  EXPECT_EQ(Db->Query("select count(*) from QZLDDA"), (TRows{{"0"}}));
  Database().Rollback();  // nothing open any more: nothing to do
  EXPECT_THROW(Database().Commit(), EDatabaseError);

  Database().Begin();
  EXPECT_THROW(Database().Begin(), EDatabaseError);
  Database().Rollback();
}

}  // namespace
