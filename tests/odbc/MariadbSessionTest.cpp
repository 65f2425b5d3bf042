// What a MariaDB session through ODBC makes of the job's statements: values come back byte for
// byte whatever they hold, numbers as the server writes them, text compares without padding or
// folding, and a failure names its statement and the driver's SQLSTATE.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/QuotedStr.h"
#include "platform/EDatabaseError.h"
#include "platform/TDataSet.h"
#include "tests/odbc/TMariadbDatabase.h"

namespace {

class MariadbSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_MARIADB();
    FDb = std::make_unique<TMariadbDatabase>();
    FDb->Database().Execute(
        "create table T (V varchar(255) collate utf8mb4_nopad_bin, N double, I integer)");
  }
  std::unique_ptr<TMariadbDatabase> FDb;
};

TEST_F(MariadbSessionTest, HostileValuesComeBackByteForByteAndCompareExactly) {
  const std::string values[] = {
      "a\\b",
      "it's",
      "\\'",
      "ends in \\",
      "\\\\n",
      "\"quoted\"",
      "trail ",
      "trail",
      "MiXed",
      "mixed",
      "\xF0\x9F\x98\x80 four bytes",
      "\xE6\x9C\x88",
      "a || b",
      "%_",
      "--x",
      "/* c */",
  };
  // One insert at a time, and all of them in one transaction, where they go as one batch.
  for (const bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "batched" : "one at a time");
    TDatabase& db = FDb->Database();
    db.Execute("delete from T");
    if (batched) db.Begin();
    for (const std::string& value : values)
      db.Execute("insert into T (V) values (" + QuotedStr(value) + ")");
    if (batched) db.Commit();
    for (const std::string& value : values) {
      SCOPED_TRACE(value);
      EXPECT_EQ(FDb->Query("select V from T where V = " + QuotedStr(value)), (TRows{{value}}));
    }
    EXPECT_EQ(FDb->Query("select count(*) from T"), (TRows{{std::to_string(std::size(values))}}));
  }
}

TEST_F(MariadbSessionTest, TheSessionReadsStatementsAsTheOtherEnginesDo) {
  const TRows settings = FDb->Query(
      "select @@session.sql_mode, @@character_set_client, @@character_set_results, 'a' || 'b', "
      "length('\\')");
  ASSERT_EQ(settings.size(), 1u);
  for (const char* mode : {"NO_BACKSLASH_ESCAPES", "ANSI_QUOTES", "PIPES_AS_CONCAT"})
    EXPECT_NE(settings[0][0].find(mode), std::string::npos) << settings[0][0];
  EXPECT_EQ(settings[0][1], "utf8mb4");
  EXPECT_EQ(settings[0][2], "utf8mb4");
  EXPECT_EQ(settings[0][3], "ab");
  EXPECT_EQ(settings[0][4], "1");
  // A double-quoted word names a column.
  FDb->Database().Execute("insert into T (V) values ('x')");
  EXPECT_EQ(FDb->Query("select \"V\" from T"), (TRows{{"x"}}));
}

TEST_F(MariadbSessionTest, NumbersAreTextAsTheServerWritesThemAndNullIsNull) {
  FDb->Database().Execute("insert into T (V, N, I) values ('a', 12.5, 7), ('b', 2, null)");
  std::unique_ptr<TDataSet> rows = FDb->Database().Open("select N, I from T order by V");
  EXPECT_EQ(rows->FieldByName("n").AsString(), "12.5");
  EXPECT_EQ(rows->FieldByName("I").AsInteger(), 7);
  rows->Next();
  EXPECT_EQ(rows->FieldByName("N").AsString(), "2");
  EXPECT_TRUE(rows->FieldByName("I").IsNull());
  EXPECT_EQ(rows->FieldByName("I").AsString(), "");
  rows->Next();
  EXPECT_TRUE(rows->Eof());
}

TEST_F(MariadbSessionTest, AFailureNamesItsStatementAndTheDriversState) {
  const struct {
    const char* Statement;
    const char* State;
    bool Select;
  } cases[] = {
      {"insert into NOSUCH values (1)", "42S02", false},
      {"select * from NOSUCH", "42S02", true},
      {"select NOSUCH from T", "42S22", true},
      {"insert into T (V) values ('unclosed)", "42000", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Statement);
    try {
      if (c.Select)
        FDb->Database().Open(c.Statement);
      else
        FDb->Database().Execute(c.Statement);
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& error) {
      EXPECT_EQ(error.Statement(), c.Statement);
      EXPECT_NE(std::string(error.what()).find(std::string("SQLSTATE ") + c.State),
                std::string::npos)
          << error.what();
    }
  }
}

// The job reads a source select while it writes the ledger on the same database.
TEST_F(MariadbSessionTest, ADataSetReadsOnWhileOtherStatementsRun) {
  FDb->Database().Execute("insert into T (I) select seq from seq_1_to_2000");
  FDb->Database().Execute("create table W (I integer)");
  int64_t read = 0;
  std::unique_ptr<TDataSet> rows = FDb->Database().Open("select I from T order by I");
  EXPECT_EQ(rows->RecordCount(), 2000);
  for (; !rows->Eof(); rows->Next()) {
    ++read;
    EXPECT_EQ(rows->FieldByName("I").AsInteger(), read);
    FDb->Database().Execute("insert into W values (" + std::to_string(read) + ")");
  }
  EXPECT_EQ(read, 2000);
  EXPECT_EQ(FDb->Query("select count(*), sum(I) from W"), (TRows{{"2000", "2001000"}}));
}

// The server's status report declares its text 30 bytes wide and writes thousands: the value is
// read whole, not cut at the width said, and the result ends after it.
TEST_F(MariadbSessionTest, AValueLongerThanItsColumnSaidIsReadWhole) {
  try {
    std::unique_ptr<TDataSet> rows = FDb->Database().Open("show engine innodb status");
    ASSERT_FALSE(rows->Eof());
    const std::string status = rows->FieldByName("Status").AsString();
    EXPECT_GT(status.size(), 1000u);
    EXPECT_NE(status.find("END OF INNODB MONITOR OUTPUT"), std::string::npos) << status;
    EXPECT_EQ(rows->FieldByName("Type").AsString(), "InnoDB");
    rows->Next();
    EXPECT_TRUE(rows->Eof());
  } catch (const EDatabaseError& error) {
    ADD_FAILURE() << error.what();
  }
}

}  // namespace
