// Data sets and statements on the PostgreSQL server: the server's text forms and names, large
// selects read while other statements run, and statements the prepared path cannot take.
#include <gtest/gtest.h>

#include <cstdio>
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

class PostgresDataSetTest : public TPostgresTest {
 protected:
  // `count` loan-out lines S0001/1 ... numbered in order, more than a data set holds at once.
  void InsertLines(int count) {
    for (int i = 1; i <= count; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "S%04d", i);
      Database().Execute("insert into JSKKAB (KAB001, KAB002, KAB007) values (" +
                         QuotedStr(number) + ", '1', " + std::to_string(i) + ".5)");
    }
  }
};

TEST_F(PostgresDataSetTest, ReadsValuesAsTheServerPrintsThemAndNamesWhateverTheirCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"2::float8", "2"},
      {"12.5::float8", "12.5"},
      {"(0.1::float8 + 0.2::float8)", "0.30000000000000004"},
      {"1e15::float8", "1e+15"},
      {"-0.5::float8", "-0.5"},
      {"42::integer", "42"},
      // why the schema has no numeric columns: the server keeps their scale
      {"2::numeric(10,2)", "2.00"},
      {"null::float8", ""},
      {"'借出单'::text", "借出单"},
      {"'a\\b'::text", "a\\b"},  // backslashes are plain characters
  };
  for (const auto& [expression, text] : cases) {
    auto row = Database().Open(std::string("select ") + expression + " as KAB007");
    EXPECT_EQ(row->FieldByName("KAB007").AsString(), text) << expression;
  }

  auto row = Database().Open("select 1 as KAB001, 2 as \"MiXed\", 3 as kab001");
  EXPECT_EQ(row->FieldName(0), "KAB001");  // folded by the server, shown as the suite writes it
  EXPECT_EQ(row->FieldName(1), "MiXed");
  for (const char* name : {"KAB001", "kab001", "Kab001"})
    EXPECT_EQ(row->FieldByName(name).AsString(), "1") << name;  // the first of equal names
  EXPECT_EQ(row->FieldByName("mixed").AsString(), "2");
}

// A pass reads its source lines while every row inserts a ledger row and looks rows up; each
// of those statements stands on its own at once (no transaction holds them back).
TEST_F(PostgresDataSetTest, AStreamedSelectStaysValidWhileStatementsTakeEffectOneByOne) {
  InsertLines(1000);
  auto other = Db->MakeSession();
  auto lines = Database().Open("select KAB001, KAB007 from JSKKAB order by KAB001");
  EXPECT_EQ(lines->RecordCount(), 1000);
  int read = 0;
  for (; !lines->Eof(); lines->Next()) {
    ++read;
    char number[16];
    std::snprintf(number, sizeof number, "S%04d", read);
    ASSERT_EQ(lines->FieldByName("KAB001").AsString(), number);
    ASSERT_EQ(lines->FieldByName("KAB007").AsFloat(), read + 0.5);
    Database().Execute("insert into JSKKCA (KCA001, KCA002) values ('43', " + QuotedStr(number) +
                       ")");
    // The source table changes under the open select: it reads the rows as they were.
    Database().Execute("insert into JSKKAB (KAB001, KAB002) values ('Z" + std::to_string(read) +
                       "', '1')");
    auto mine = Database().Open("select count(*) as N from JSKKCA");
    ASSERT_EQ(mine->FieldByName("N").AsInteger(), read);
    if (read % 250 == 0) {
      auto theirs = other->OpenQueryDataSet("select count(*) as N from JSKKCA", 0);
      EXPECT_EQ(theirs->FieldByName("N").AsInteger(), read);
    }
  }
  EXPECT_EQ(read, 1000);
  EXPECT_EQ(lines->RecordCount(), 1000);
  lines->First();
  EXPECT_EQ(lines->FieldByName("KAB001").AsString(), "S0001");
}

// The demo generator writes in one transaction: its statements must not wander to another
// connection while a select is open.
TEST_F(PostgresDataSetTest, ACallersTransactionKeepsEveryStatementInIt) {
  Database().Execute("begin");
  InsertLines(300);
  auto lines = Database().Open("select KAB001 from JSKKAB");
  EXPECT_EQ(lines->RecordCount(), 300);
  for (; !lines->Eof(); lines->Next()) {
    Database().Execute("insert into JSKKCA (KCA002) values (" +
                       QuotedStr(lines->FieldByName("KAB001").AsString()) + ")");
  }
  EXPECT_EQ(Db->Query("select count(*) from JSKKCA"), (TRows{{"300"}}));
  Database().Execute("rollback");
  EXPECT_EQ(Db->Query("select count(*) from JSKKAB"), (TRows{{"0"}}));
  EXPECT_EQ(Db->Query("select count(*) from JSKKCA"), (TRows{{"0"}}));
}

TEST_F(PostgresDataSetTest, DataSetsLeftHalfReadFreeTheirConnection) {
  const std::string big = "select g as N from generate_series(1, 50000) as g";
  // More than the connections a database opens at most: each must be given back.
  for (int round = 0; round < 40; ++round) {
    auto rows = Database().Open(big);
    for (int i = 0; i < 3; ++i) rows->Next();
    ASSERT_EQ(rows->FieldByName("N").AsInteger(), 4);
  }
  std::vector<std::unique_ptr<TDataSet>> open;
  for (int i = 0; i < 3; ++i) open.push_back(Database().Open(big));
  EXPECT_EQ(open[0]->RecordCount(), 50000);
  Database().Execute("insert into QZLDDA (DDA001) values ('W1')");
  EXPECT_EQ(Db->Query("select DDA001 from QZLDDA"), (TRows{{"W1"}}));
}

TEST_F(PostgresDataSetTest, ADataSetOutlivesItsDatabase) {
  std::unique_ptr<TDatabase> database = OpenDatabase(Db->Target());
  auto rows = database->Open("select g as N from generate_series(1, 1000) as g");
  database.reset();
  int64_t sum = 0;
  for (; !rows->Eof(); rows->Next()) sum += rows->FieldByName("N").AsInteger();
  EXPECT_EQ(sum, 500500);
}

TEST_F(PostgresDataSetTest, AnErrorWhileStreamingNamesTheStatement) {
  const std::string sql = "select 1 / (g - 700) as N from generate_series(1, 1000) as g";
  auto rows = Database().Open(sql);
  try {
    while (!rows->Eof()) rows->Next();
    FAIL() << "no error";
  } catch (const EDatabaseError& error) {
    EXPECT_TRUE(Contains(error.what(), "division by zero")) << error.what();
    EXPECT_EQ(error.Statement(), sql);
  }
  rows.reset();
  EXPECT_EQ(Db->Query("select count(*) from JSKKCA"), (TRows{{"0"}}));
}

// Texts differing only in their values share a prepared statement; what cannot be prepared,
// or no longer fits what was prepared, still runs as written.
TEST_F(PostgresDataSetTest, StatementsThePreparedPathCannotTakeRunAsWritten) {
  const std::string select = "select * from QZLDDA where DDA001 = ";
  Database().Execute("insert into QZLDDA (DDA001, DDA002) values ('W1', '0')");
  EXPECT_EQ(Db->Query(select + QuotedStr("W1")), (TRows{{"W1", "0"}}));
  Database().Execute("alter table QZLDDA add column DDA003 text");
  EXPECT_EQ(Db->Query(select + QuotedStr("W1")), (TRows{{"W1", "0", ""}}));

  EXPECT_EQ(Db->Query("select 'a' as x, date '2024-01-31' as d, $$it's$$ as q"),
            (TRows{{"a", "2024-01-31", "it's"}}));
  // several statements do not stream: the last one's rows come whole
  EXPECT_EQ(Db->Query("select 1 as n; select g as n from generate_series(2, 3) as g"),
            (TRows{{"2"}, {"3"}}));
  Database().Execute(
      "insert into QZLDDA (DDA001) values ('W2'); insert into QZLDDA (DDA001) values ('W3')");
  EXPECT_EQ(Db->Query("select count(*) from QZLDDA where DDA001 in ('W2', 'W3')"), (TRows{{"2"}}));
  // a table made after a statement on it first failed
  Database().Execute("insert into LATER (a) values ('1')");
  EXPECT_THROW(Database().Flush(), EDatabaseError);
  Database().Execute("create table LATER (a text)");
  Database().Execute("insert into LATER (a) values ('1')");
  EXPECT_EQ(Db->Query("select a from LATER"), (TRows{{"1"}}));

  // Inside a transaction a new shape prepares under a savepoint: one that does not prepare
  // leaves the transaction going, and one that does runs prepared.
  Database().Begin();
  EXPECT_EQ(Db->Query("select 'b' as y, date '2024-02-29' as e"), (TRows{{"b", "2024-02-29"}}));
  Database().Execute("insert into LATER (a) values ('2')");
  EXPECT_EQ(Db->Query("select a from LATER where a >= '2' and a < '3'"), (TRows{{"2"}}));
  EXPECT_EQ(Db->Query("select a from LATER where a >= '1' and a < '2'"), (TRows{{"1"}}));
  Database().Commit();
  EXPECT_EQ(Db->Query("select count(*) from LATER"), (TRows{{"2"}}));
}

}  // namespace
