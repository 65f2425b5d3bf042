// The databases behind the session: how data sets read values and rows, and how errors read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "host/QuotedStr.h"
#include "host/db/TDatabase.h"
#include "host/db/TPrivateCopy.h"
#include "platform/EConvertError.h"
#include "platform/EDatabaseError.h"
#include "tests/support/TBackendName.h"
#include "tests/support/TTestDatabase.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class DatabaseTest : public testing::TestWithParam<TBackend> {
 protected:
  void SetUp() override { Db.RunFile(FixturePath("host-datasets.sql")); }
  TTestDatabase Db{GetParam()};
};

TEST_P(DatabaseTest, ReadsEveryValueAsText) {
  EXPECT_EQ(Db.Query("select DEA001, DEA003, DEA022, DEA056 from QZLDEA order by DEA001"),
            (TRows{{"A1", "PCS", "2", "1"},
                   {"A2", "BOX", "12.5", "2"},
                   {"A3", "", "", "x1"},
                   {"A4", "O'Neil", "0.1", "4"}}));
  Db.Run("insert into QZLCAA (CAA011, CAA013) values (2, -3);");
  EXPECT_EQ(Db.Query("select CAA011, CAA013 from QZLCAA"), (TRows{{"2", "-3"}}));
}

TEST_P(DatabaseTest, WritesNumbersInTheirShortestForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"100000", "100000"},
      {"-3.0", "-3"},
      {"99999999999999.0", "99999999999999"},
      {"-0.5", "-0.5"},
      {"123456789012345", "123456789012345"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {"1e15", "1e+15"},
  };
  for (const auto& [literal, text] : cases) {
    Db.Run(std::string("insert into JSKLQA (LQA001, LQA003) values ('n', ") + literal + ");");
    EXPECT_EQ(Db.Query("select LQA003 from JSKLQA"), (TRows{{text}})) << literal;
    Db.Run("delete from JSKLQA;");
  }
}

TEST_P(DatabaseTest, EmptyResultAndNullReadAsEmptyAndZero) {
  auto empty = Db.Database().Open("select DEA001, DEA022 from QZLDEA where DEA001 = 'none'");
  EXPECT_TRUE(empty->IsEmpty());
  EXPECT_TRUE(empty->Eof());
  EXPECT_EQ(empty->RecordCount(), 0);
  EXPECT_EQ(empty->FieldByName("DEA001").AsString(), "");
  EXPECT_EQ(empty->FieldByName("DEA022").AsFloat(), 0.0);
  EXPECT_EQ(empty->FieldByName("DEA022").AsInteger(), 0);

  auto nulls = Db.Database().Open("select DEA003, DEA022 from QZLDEA where DEA001 = 'A3'");
  ASSERT_FALSE(nulls->IsEmpty());
  EXPECT_TRUE(nulls->FieldByName("DEA003").IsNull());
  EXPECT_EQ(nulls->FieldByName("DEA003").AsString(), "");
  EXPECT_EQ(nulls->FieldByName("DEA022").AsFloat(), 0.0);
}

TEST_P(DatabaseTest, TextThatIsNoNumberRaisesNamingColumnAndValue) {
  auto item = Db.Database().Open("select DEA056, DEA022 from QZLDEA where DEA001 = 'A3'");
  try {
    item->FieldByName("DEA056").AsFloat();
    FAIL() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_TRUE(Contains(error.what(), "DEA056")) << error.what();
    EXPECT_TRUE(Contains(error.what(), "x1")) << error.what();
  }
  auto number = Db.Database().Open("select DEA056, DEA022 from QZLDEA where DEA001 = 'A2'");
  EXPECT_EQ(number->FieldByName("DEA056").AsInteger(), 2);
  EXPECT_EQ(number->FieldByName("DEA022").AsFloat(), 12.5);
}

TEST_P(DatabaseTest, FieldNamesMatchWhateverTheirCase) {
  const std::string sql = "select * from QZLDEA where DEA001 = 'A2'";
  auto item = Db.Database().Open(sql);
  for (const char* name : {"DEA003", "dea003", "Dea003"}) {
    EXPECT_EQ(item->FieldByName(name).AsString(), "BOX") << name;
  }
  try {
    item->FieldByName("DEA999");
    FAIL() << "no error";
  } catch (const EDatabaseError& error) {
    EXPECT_TRUE(Contains(error.what(), "DEA999")) << error.what();
    EXPECT_EQ(error.Statement(), sql);
  }
}

TEST_P(DatabaseTest, AFailingStatementCarriesTheMessageAndTheStatement) {
  const std::string badSelect = "select nosuch from QZLDEA where DEA001 = 'A1'";
  const std::string badInsert = "insert into NOSUCHTABLE (a) values ('1')";
  for (const std::string& sql : {badSelect, badInsert}) {
    try {
      if (sql == badSelect) {
        Db.Database().Open(sql);
      } else {
        Db.Database().Execute(sql);
        Db.Database().Flush();  // a server may report a write's failure only here
      }
      ADD_FAILURE() << "no error for " << sql;
    } catch (const EDatabaseError& error) {
      EXPECT_EQ(error.Statement(), sql);
      EXPECT_TRUE(Contains(error.what(), sql)) << error.what();
      std::string what = error.what();
      for (char& c : what) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_TRUE(Contains(what, sql == badSelect ? "nosuch" : "nosuchtable")) << error.what();
    }
  }
  // the connection is still usable afterwards
  EXPECT_EQ(Db.Query("select count(*) from QZLDEA"), (TRows{{"4"}}));
}

// A script runs whole, but its error names the one statement at fault: one that does not
// compile, and one that fails only as it runs.
TEST_P(DatabaseTest, AFailingScriptNamesItsFailingStatement) {
  const struct {
    std::string Script;
    std::string Failed;
  } cases[] = {
      {ReadTextFile(FixturePath("host-bad-script.sql")),
       "insert into NOSUCHTABLE (a) values ('x;y')"},
      {"create table SCRIPTKEYS (k INTEGER primary key);\n"
       "insert into SCRIPTKEYS (k) values (1);\n"
       "insert into SCRIPTKEYS (k) values (3 - 2); -- again\n"
       "insert into SCRIPTKEYS (k) values (2);\n",
       "insert into SCRIPTKEYS (k) values (3 - 2)"},
  };
  for (const auto& c : cases) {
    try {
      Db.Database().Execute(c.Script);
      Db.Database().Flush();
      ADD_FAILURE() << "no error for " << c.Script;
    } catch (const EDatabaseError& error) {
      EXPECT_EQ(error.Statement(), c.Failed) << error.what();
    }
  }
}

TEST_P(DatabaseTest, RecordCountAndFirstDoNotDisturbTheRows) {
  auto items = Db.Database().Open("select DEA001 from QZLDEA where DEA056 <> 'x1' order by DEA001");
  EXPECT_EQ(items->RecordCount(), 3);
  EXPECT_EQ(items->FieldByName("DEA001").AsString(), "A1");
  items->First();  // not advanced: stays on the first row
  EXPECT_EQ(items->FieldByName("DEA001").AsString(), "A1");
  items->Next();
  items->Next();
  EXPECT_EQ(items->FieldByName("DEA001").AsString(), "A4");
  items->Next();
  EXPECT_TRUE(items->Eof());
  items->Next();  // past the end stays there
  EXPECT_TRUE(items->Eof());
  EXPECT_EQ(items->FieldByName("DEA001").AsString(), "");
  EXPECT_EQ(items->RecordCount(), 3);
  items->First();
  EXPECT_FALSE(items->Eof());
  EXPECT_EQ(items->FieldByName("DEA001").AsString(), "A1");
}

// The passes read their source lines while every row runs lookups and an insert built from the
// same texts with other values: the open data set must not be reset under them.
TEST_P(DatabaseTest, ADataSetStaysValidWhileTheSameStatementRunsWithOtherValues) {
  const std::string select = "select DEA001, DEA056 from QZLDEA where DEA056 <> ";
  Db.Query(select + QuotedStr("A1") + " order by DEA001");  // so the next comes from the cache
  auto outer = Db.Database().Open(select + QuotedStr("x1") + " order by DEA001");
  std::vector<std::string> seen;
  for (; !outer->Eof(); outer->Next()) {
    std::string item = outer->FieldByName("DEA001").AsString();
    seen.push_back(item);
    auto inner = Db.Database().Open(select + QuotedStr(item) + " order by DEA001");
    while (!inner->Eof()) inner->Next();
    Db.Database().Execute("insert into JSKKCA (KCA002, KCA006) values (" + QuotedStr(item) + ", " +
                          QuotedStr(outer->FieldByName("DEA056").AsString()) + ")");
    EXPECT_EQ(outer->FieldByName("DEA001").AsString(), item);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A1", "A2", "A4"}));
  EXPECT_EQ(outer->RecordCount(), 3);
  EXPECT_EQ(Db.Query("select KCA002, KCA006 from JSKKCA order by KCA002"),
            (TRows{{"A1", "1"}, {"A2", "2"}, {"A4", "4"}}));
}

// Whatever is written while a data set is read, it gives the rows of the moment its select
// started; only First asks the database again.
TEST_P(DatabaseTest, AnOpenDataSetKeepsTheRowsOfTheMomentItOpened) {
  const auto read = [](TDataSet& items) {
    std::vector<std::string> seen;
    for (; !items.Eof(); items.Next()) seen.push_back(items.FieldByName("DEA001").AsString());
    return seen;
  };
  auto items = Db.Database().Open("select DEA001 from QZLDEA order by DEA001");
  EXPECT_EQ(items->FieldByName("DEA001").AsString(), "A1");
  Db.Database().Execute("insert into QZLDEA (DEA001) values ('A0')");
  Db.Database().Execute("insert into QZLDEA (DEA001) values ('A9')");
  Db.Database().Execute("delete from QZLDEA where DEA001 = 'A4'");
  EXPECT_EQ(items->FieldByName("DEA001").AsString(), "A1");
  EXPECT_EQ(read(*items), (std::vector<std::string>{"A1", "A2", "A3", "A4"}));
  EXPECT_EQ(items->RecordCount(), 4);
  items->First();
  EXPECT_EQ(read(*items), (std::vector<std::string>{"A0", "A1", "A2", "A3", "A9"}));
}

// Another connection committing between the rows of an open select must not make this
// connection's own writes fail.
TEST_P(DatabaseTest, WritesGoOnWhileAnotherConnectionWritesDuringARead) {
  auto other = OpenDatabase(Db.Target());
  auto items = Db.Database().Open("select DEA001 from QZLDEA order by DEA001");
  for (; !items->Eof(); items->Next()) {
    const std::string item = QuotedStr(items->FieldByName("DEA001").AsString());
    other->Execute("insert into JSKKCA (KCA001, KCA002) values ('O', " + item + ")");
    Db.Database().Execute("insert into JSKKCA (KCA001, KCA002) values ('S', " + item + ")");
  }
  // The other connection's last write may still be on its way: awaited before another reads.
  other->Flush();
  EXPECT_EQ(Db.Query("select KCA001, count(*) from JSKKCA group by KCA001 order by KCA001"),
            (TRows{{"O", "4"}, {"S", "4"}}));
}

TEST_P(DatabaseTest, QuotedValuesArriveExactlyAsGiven) {
  const std::string values[] = {"'; drop table QZLDEA; --", "a''b", "'", "借出单", "", " x "};
  for (const std::string& value : values) {
    Db.Database().Execute("insert into JSKKCA (KCA001, KCA002) values ('Q', " + QuotedStr(value) +
                          ")");
  }
  std::vector<std::string> stored;
  for (const auto& row : Db.Query("select KCA002 from JSKKCA where KCA001 = 'Q'")) {
    stored.push_back(row.at(0));
  }
  std::vector<std::string> expected(std::begin(values), std::end(values));
  std::sort(stored.begin(), stored.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(Db.Query("select count(*) from QZLDEA"), (TRows{{"4"}}));
  // an empty literal is an empty text, not a null, also in a numeric column
  Db.Database().Execute("insert into JSKKCA (KCA001, KCA013) values ('E', '')");
  EXPECT_EQ(Db.Query("select count(*) from JSKKCA where KCA001 = 'E' and KCA013 is null"),
            (TRows{{"0"}}));
}

// What a check runs on: the session's statements reach the copy by the table's own name, nothing
// of it reaches the table or another session, and once dropped the name means the table again.
TEST_P(DatabaseTest, APrivateCopyTakesTheTablesNameForThisSessionOnly) {
  TDatabase& database = Db.Database();
  const auto others = OpenDatabase(Db.Target(), TOpenMode::MustExist);
  const auto count = [](TDatabase& on, const std::string& table) {
    return on.Open("select count(*) as N from " + table)->FieldByName("N").AsString();
  };
  {
    const std::unique_ptr<TPrivateCopy> copy = database.PrivateCopy("QZLDEA");
    EXPECT_EQ(count(database, copy->Copy()), "4");
    database.Execute("delete from QZLDEA where DEA001 <> 'A1'");
    EXPECT_EQ(count(database, "QZLDEA"), "1");
    EXPECT_EQ(count(database, copy->Copy()), "1");
    EXPECT_EQ(count(database, copy->Original()), "4");
    EXPECT_EQ(count(*others, "QZLDEA"), "4");
    copy->Drop();
    EXPECT_EQ(count(database, "QZLDEA"), "4");
  }
  // Dropped once: its end leaves the table alone.
  EXPECT_EQ(count(database, "QZLDEA"), "4");
  database.PrivateCopy("QZLDEA").reset();
  EXPECT_EQ(count(database, "QZLDEA"), "4");
}

TEST_P(DatabaseTest, TheByteOrderSortsTextAsItsBytesCompare) {
  Db.Run("insert into JSKLQA (LQA001) values ('b'), ('B'), ('a'), ('_'), ('A'), ('é');");
  std::string order;
  for (const auto& row :
       Db.Query("select LQA001 from JSKLQA order by LQA001" + Db.Database().ByteOrder()))
    order += row[0] + " ";
  EXPECT_EQ(order, "A B _ a b é ");
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

// What only the embedded database does.
class SqliteDatabaseTest : public testing::Test {
 protected:
  TTestDatabase Db{TBackend::Sqlite};
};

TEST_F(SqliteDatabaseTest, RunsInWalMode) {
  EXPECT_EQ(Db.Query("pragma journal_mode"), (TRows{{"wal"}}));
  EXPECT_EQ(Db.Query("pragma synchronous"), (TRows{{"1"}}));  // NORMAL
}

TEST_F(SqliteDatabaseTest, AnErrorWhileSteppingNamesTheStatement) {
  const std::string sql = "select abs(-9223372036854775807 - 1) from QZLDEA where 'a' = 'a'";
  Db.Run("insert into QZLDEA (DEA001) values ('A');");
  try {
    Db.Database().Open(sql);
    FAIL() << "no error";
  } catch (const EDatabaseError& error) {
    EXPECT_TRUE(Contains(error.what(), "integer overflow")) << error.what();
    EXPECT_EQ(error.Statement(), sql);
  }
}

// Each write commits on its own, so the log must be able to start over at each checkpoint while
// a select is being read: a select holding its snapshot through the writes would make it grow
// with every row.
TEST_F(SqliteDatabaseTest, TheLogStaysBoundedWhileRowsAreWrittenDuringARead) {
  Db.Run("pragma wal_autocheckpoint=100;");
  Db.Run(
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
      "insert into QZLDEA (DEA001) select 'I' || i from n;");
  auto items = Db.Database().Open("select DEA001 from QZLDEA");
  int written = 0;
  for (; !items->Eof(); items->Next(), ++written) {
    Db.Database().Execute("insert into JSKKCA (KCA001, KCA002) values ('W', " +
                          QuotedStr(items->FieldByName("DEA001").AsString()) + ")");
  }
  EXPECT_EQ(written, 300);
  // Each insert writes a page of the table and one of each of its two indexes: some 900 pages,
  // of which a log that starts over every 100 never holds more than a few hundred.
  EXPECT_LT(std::filesystem::file_size(Db.Target() + "-wal"), 300u * 4096u);
}

// Sets TMPDIR for the life of the scope.
class TTemporaryFolder {
 public:
  explicit TTemporaryFolder(const char* folder) {
    if (const char* old = std::getenv("TMPDIR")) FOld = old;
    if (folder != nullptr) setenv("TMPDIR", folder, 1);
  }
  ~TTemporaryFolder() {
    if (FOld) {
      setenv("TMPDIR", FOld->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> FOld;
};

// Open descriptors of files holding rows of a select.
int RowFilesOpen() {
  int open = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.find("varnex-rows-") != std::string::npos) ++open;
  }
  return open;
}

// When the connection writes, an open select's remaining rows are taken aside: beyond a
// little memory into a temporary file, or into memory after all when no file can be made.
// Either way they arrive exactly as the database gave them, and the file goes with the data set.
TEST_F(SqliteDatabaseTest, RowsTakenAsideForAWriteArriveExactly) {
  Db.Run("create table T (i INTEGER, r REAL, t TEXT, b BLOB);");
  Db.Run(
      "with recursive n(k) as (select 1 union all select k + 1 from n where k < 3000) "
      "insert into T select case k % 4 when 0 then null else k * 1000003 end, k / 7.0, "
      "case k % 5 when 0 then '' when 1 then 'O''Neil ' || k "
      "else replace(hex(zeroblob(k % 600)), '00', 'x借') end, "
      "case k % 3 when 0 then null else randomblob(k % 50) end from n;");
  const std::string select = "select i, r, t, b from T order by rowid";
  const TRows expected = Db.Query(select);  // read straight through, nothing written meanwhile
  ASSERT_EQ(expected.size(), 3000u);

  struct TCase {
    const char* Name;
    const char* TemporaryFolder;  // null: as the environment has it
    int FilesWhileOpen;
  };
  const TCase cases[] = {{"temporary file", nullptr, 1},
                         {"no temporary folder", "/nonexistent-varnex-folder", 0}};
  for (const TCase& c : cases) {
    TTemporaryFolder folder(c.TemporaryFolder);
    {
      auto rows = Db.Database().Open(select);
      Db.Database().Execute("insert into JSKKCA (KCA001) values ('W')");
      EXPECT_EQ(RowFilesOpen(), c.FilesWhileOpen) << c.Name;
      EXPECT_EQ(rows->RecordCount(), 3000) << c.Name;
      TRows seen;
      for (; !rows->Eof(); rows->Next()) {
        std::vector<std::string> row;
        for (int i = 0; i < rows->FieldCount(); ++i) row.push_back(TField(*rows, i).AsString());
        seen.push_back(std::move(row));
      }
      EXPECT_TRUE(seen == expected) << c.Name << ": " << seen.size() << " rows differ";
    }
    EXPECT_EQ(RowFilesOpen(), 0) << c.Name;
  }
}

// Inside a transaction a write takes aside the rows of exactly the open selects that may read
// what it writes, as SQLite tells it: through a view, by a trigger, or anything but rows.
TEST_F(SqliteDatabaseTest, AWriteInATransactionTakesAsideOnlyTheSelectsItReaches) {
  Db.Run("create table T (k INTEGER, t TEXT); create table U (k INTEGER);");
  Db.Run(
      "with recursive n(k) as (select 1 union all select k + 1 from n where k < 3000) "
      "insert into T select k, hex(zeroblob(400)) from n;");
  Db.Run("create view V as select k, t from T;");
  Db.Run("create trigger UT after insert on U begin insert into T values (new.k, 'u'); end;");
  struct TCase {
    const char* Select;
    const char* Write;
    bool TakenAside;
  };
  const TCase cases[] = {
      {"select k, t from T order by rowid", "insert into U values (1)", true},
      {"select k, t from V order by rowid", "insert into T values (-1, 'x')", true},
      {"select hex(zeroblob(400)) from T", "insert into T values (-2, 'x')", true},
      {"select k, t from T order by rowid", "create table W (a INTEGER)", true},
      {"select k, t from T order by rowid", "insert into JSKKCA (KCA001) values ('A')", false},
      {"select k, t from V order by rowid", "delete from JSKKCA where KCA001 = 'A'", false},
  };
  for (const TCase& c : cases) {
    const TRows before = Db.Query(c.Select);
    Db.Database().Begin();
    {
      auto rows = Db.Database().Open(c.Select);
      Db.Database().Execute(c.Write);
      EXPECT_EQ(RowFilesOpen(), c.TakenAside ? 1 : 0) << c.Select << " / " << c.Write;
      TRows seen;
      for (; !rows->Eof(); rows->Next()) {
        std::vector<std::string> row;
        for (int i = 0; i < rows->FieldCount(); ++i) row.push_back(TField(*rows, i).AsString());
        seen.push_back(std::move(row));
      }
      EXPECT_TRUE(seen == before) << c.Select << " / " << c.Write << ": " << seen.size()
                                  << " rows against " << before.size();
    }
    Db.Database().Rollback();
  }
}

// A pooled select that SQLite compiles again (its view now reads another table) is taken aside
// by the writes of what it reads now, not of what it read before.
TEST_F(SqliteDatabaseTest, ASelectCompiledAgainIsTakenAsideByWhatItReadsNow) {
  Db.Run("create table T (k INTEGER, t TEXT); create table T2 (k INTEGER, t TEXT);");
  Db.Run(
      "with recursive n(k) as (select 1 union all select k + 1 from n where k < 3000) "
      "insert into T2 select k, hex(zeroblob(400)) from n;");
  Db.Run("create view V as select k, t from T;");
  const std::string select = "select k, t from V order by k";
  EXPECT_TRUE(Db.Query(select).empty());  // compiled and pooled while V reads T
  Db.Run("drop view V; create view V as select k, t from T2;");
  const TRows before = Db.Query("select k, t from T2 order by k");
  for (const char* write : {"insert into T values (-1, 'x')", "insert into T2 values (0, 'x')"}) {
    const bool reaches = std::string(write).find("T2") != std::string::npos;
    Db.Database().Begin();
    {
      auto rows = Db.Database().Open(select);
      Db.Database().Execute(write);
      EXPECT_EQ(RowFilesOpen(), reaches ? 1 : 0) << write;
      TRows seen;
      for (; !rows->Eof(); rows->Next())
        seen.push_back({TField(*rows, 0).AsString(), TField(*rows, 1).AsString()});
      EXPECT_TRUE(seen == before) << write << ": " << seen.size() << " rows";
    }
    Db.Database().Rollback();
  }
}

// An error met while rows are read ahead (to count them, or for a write) is raised where
// stepping would have met it: the rows before it are read first, and the count covers those.
TEST_F(SqliteDatabaseTest, AnErrorInRowsReadAheadComesAtItsRow) {
  Db.Run("create table T (x INTEGER);");
  Db.Run("insert into T values (1); insert into T values (2);");
  Db.Run("insert into T values (-9223372036854775807 - 1);");
  const std::string sql = "select abs(x) as A from T order by rowid";
  for (const bool write : {false, true}) {
    auto rows = Db.Database().Open(sql);
    if (write) Db.Database().Execute("insert into JSKKCA (KCA001) values ('E')");
    EXPECT_EQ(rows->RecordCount(), 2) << write;
    EXPECT_EQ(rows->FieldByName("A").AsString(), "1") << write;
    rows->Next();
    EXPECT_EQ(rows->FieldByName("A").AsString(), "2") << write;
    try {
      rows->Next();
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& error) {
      EXPECT_TRUE(Contains(error.what(), "integer overflow")) << error.what();
      EXPECT_EQ(error.Statement(), sql);
    }
    EXPECT_TRUE(rows->Eof()) << write;
  }
}

// Selects run while a data set is open see this connection's writes at once; once every data
// set is closed (also one whose select failed) they see other connections' writes again.
TEST_F(SqliteDatabaseTest, SelectsSeeTheNewestRowsAroundOpenDataSets) {
  Db.RunFile(FixturePath("host-datasets.sql"));
  auto other = OpenDatabase(Db.Target());
  const std::string count = "select count(*) from JSKKCA";
  {
    auto outer = Db.Database().Open("select DEA001 from QZLDEA order by DEA001");
    EXPECT_EQ(Db.Query(count), (TRows{{"0"}}));
    Db.Database().Execute("insert into JSKKCA (KCA001) values ('S')");
    EXPECT_EQ(Db.Query(count), (TRows{{"1"}}));
    EXPECT_THROW(Db.Database().Open("select abs(-9223372036854775807 - 1) from QZLDEA"),
                 EDatabaseError);
    outer->Next();
  }
  other->Execute("insert into JSKKCA (KCA001) values ('O')");
  EXPECT_EQ(Db.Query(count), (TRows{{"2"}}));
}

TEST_F(SqliteDatabaseTest, TextsThatCannotTakeParametersRunAsWritten) {
  Db.Database().Execute("create table T1 (a TEXT default 'x', b TEXT)");
  Db.Database().Execute("insert into T1 (b) values ('1'); insert into T1 (b) values ('2');");
  EXPECT_EQ(Db.Query("select a, b from T1 order by b"), (TRows{{"x", "1"}, {"x", "2"}}));
}

TEST_F(SqliteDatabaseTest, OpeningAMissingFolderNamesThePath) {
  const std::string path = "/nonexistent-folder-of-varnex/x.sqlite";
  try {
    OpenDatabase(path);
    FAIL() << "no error";
  } catch (const EDatabaseError& error) {
    EXPECT_TRUE(Contains(error.what(), path)) << error.what();
  }
}

TEST(OpenDatabaseTest, ServerTargetsNeverBecomeFiles) {
  // Unreachable on purpose: a socket folder that does not exist fails at once.
  for (const char* target : {"postgresql://u@%2Fnonexistent-varnex-socket/db",
                             "postgres://u@%2Fnonexistent-varnex-socket/db",
                             "host=/nonexistent-varnex-socket dbname=x"}) {
    try {
      OpenDatabase(target);
      ADD_FAILURE() << "opened " << target;
    } catch (const EDatabaseError& error) {
#ifndef VARNEX_HAVE_POSTGRESQL
      EXPECT_TRUE(Contains(error.what(), "PostgreSQL support was not built")) << error.what();
#endif
    }
    EXPECT_FALSE(std::filesystem::exists(target)) << "a file was created for " << target;
  }
}

}  // namespace
