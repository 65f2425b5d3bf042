// The run's read cache: which statements it may answer, what it answers, and what drops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/TkqDECoder.h"
#include "host/db/TPassTables.h"
#include "host/db/TQueryTemplate.h"
#include "host/db/TStatementAccess.h"
#include "tests/support/TBackendName.h"
#include "tests/support/TTestDatabase.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// What the PostgreSQL backend reads of a select before it lets it pass the inserts it holds.
TEST(StatementAccessTest, OnlyPlainSelectsAndNamedWritesAreSure) {
  using K = TStatementAccess::TKind;
  const struct {
    const char* Sql;
    K Kind;
    const char* Table;  // a name read, or the table written
    const char* Reason;
  } cases[] = {
      {"select DEA003 from QZLDEA where DEA001='A1'", K::Read, "qzldea", "a lookup"},
      {" select * from JSKKEA,JSKKEB  LEFT join JSKKEC ON (KEC001 = KEB001) where KEA001 = 'x' ",
       K::Read, "jskkec", "joined tables are all named"},
      {"select count(*) as n from jskkca;", K::Read, "jskkca", "an aggregate, a final semicolon"},
      {"select * from QZLDEA where DEA001 in (select KCA004 from JSKKCA)", K::Read, "jskkca",
       "a subquery's table"},
      {"select * from QZLDEA where DEA001='it''s; delete from QZLDEA'", K::Read, "qzldea",
       "a literal hides nothing"},
      {" delete from JSKKCA where ( KCA001='44' ) ", K::Write, "jskkca", "a delete"},
      {"delete JSKKCA where KCA001='44'", K::Write, "jskkca", "the server's delete"},
      {"insert into JSKKCA (KCA001) values ('43')", K::Write, "jskkca", "an insert"},
      {"update QZLDEA set DEA003='KG'", K::Write, "qzldea", "an update"},
      {"insert or replace into QZLDEA (DEA001) values ('A1')", K::Unknown, "", "not our form"},
      {"update main.QZLDEA set DEA003='KG'", K::Unknown, "", "a qualified table"},
      {"update or replace QZLDEA set DEA003='KG'", K::Unknown, "", "a conflict clause"},
      {"update only QZLDEA set DEA003='KG'", K::Unknown, "", "a table without its heirs"},
      {"delete from only QZLDEA", K::Unknown, "", "a delete without heirs"},
      {"update QZLDEA as d set DEA003='KG'", K::Unknown, "", "an alias"},
      {"delete from QZLDEA", K::Write, "qzldea", "a delete of every row"},
      {"insert into QZLDEA select * from QZLDEB", K::Write, "qzldea", "an insert of a select"},
      {"select random() from QZLDEA", K::Unknown, "", "a volatile call"},
      {"select current_timestamp from QZLDEA", K::Unknown, "", "the clock"},
      {"select nextval('s')", K::Unknown, "", "a sequence writes"},
      {"select * from QZLDEA for update", K::Unknown, "", "a lock"},
      {"select * into QZLTMP from QZLDEA", K::Unknown, "", "select into writes"},
      {"select 1; delete from QZLDEA", K::Unknown, "", "a second statement"},
      {"select * from QZLDEA -- x", K::Unknown, "", "a comment"},
      {"select * from QZLDEA /* x */", K::Unknown, "", "a block comment"},
      {"select * from \"QZLDEA\"", K::Unknown, "", "a quoted name"},
      {"select * from QZLDEA where DEA001='open", K::Unknown, "", "an open literal"},
      {"select * from QZLDEA where DEA001=?", K::Unknown, "", "a parameter where a literal was"},
      {"select * from QZLDEA where DEA001='?'", K::Read, "qzldea", "a literal where a ? was"},
      {"select * from QZLDEA where DEA001='A1';'x'", K::Unknown, "", "a literal past the end"},
      {"select * from QZLDEA where DEA001='A1'''", K::Read, "qzldea", "a doubled quote"},
      {"with x as (delete from QZLDEA returning *) select * from x", K::Unknown, "",
       "a statement that is not a select"},
      {"create table QZLTMP (a text)", K::Unknown, "", "DDL"},
      {"select 数量 from 品目 where 编号='A1'", K::Read, "品目", "a name of another script"},
      {"select DEA001#DEA002 from QZLDEA", K::Unknown, "", "'#' is no name character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    const TStatementAccess access = StatementAccess(c.Sql);
    EXPECT_EQ(access.Kind, c.Kind) << c.Sql;
    if (c.Kind == K::Read) {
      EXPECT_NE(std::find(access.Names.begin(), access.Names.end(), c.Table), access.Names.end());
      EXPECT_EQ(std::find(access.Names.begin(), access.Names.end(), "a1"), access.Names.end());
    }
    if (c.Kind == K::Write) {
      EXPECT_EQ(access.Written, c.Table);
    }
  }
}

// The lookups these tests open, declared as the engine declares its own.
constexpr TQueryTemplate kItemsLookup{
    .Table = "QZLDEA",
    .Selected = "DEA001, DEA003, DEA022, DEA056",
    .Order = "DEA001",
    .Pieces = {"select DEA001, DEA003, DEA022, DEA056 from QZLDEA order by DEA001"}};
constexpr TQueryTemplate kLedgerCountLookup{
    .Table = "JSKKCA", .Selected = "count(*) as n", .Pieces = {"select count(*) as n from JSKKCA"}};
constexpr TQueryTemplate kAllItemsLookup{.Table = "QZLDEA",
                                         .Selected = "*",
                                         .Order = "DEA001",
                                         .Pieces = {"select * from QZLDEA order by DEA001"}};
constexpr TQueryTemplate kItemsFromLookup{
    .Table = "QZLDEA",
    .Keys = {{{"DEA001", ">="}}},
    .KeyCount = 1,
    .Selected = "DEA001, DEA003",
    .Order = "DEA001",
    .Pieces = {"select DEA001, DEA003 from QZLDEA where DEA001>=", " order by DEA001"}};
constexpr TQueryTemplate kSourceCostLookup{
    .Table = "JSKKCA",
    .Keys = {{{"KCA001", "="}, {"KCA002", "="}, {"KCA003", "="}}},
    .KeyCount = 3,
    .Selected = "KCA018,KCA019",
    .Pieces = {"select KCA018,KCA019 from JSKKCA where (KCA001=", ") and (KCA002=",
               ") and (KCA003=", ")"}};
// A number key, which a text that is no number fails to be cast to.
constexpr TQueryTemplate kItemByCostLookup{
    .Table = "QZLDEA",
    .Keys = {{{"DEA022", "="}}},
    .KeyCount = 1,
    .Selected = "DEA001",
    .Pieces = {"select DEA001 from QZLDEA where DEA022=", ""}};
// Declared only for what it reads: a view over the ledger, where a test makes one.
constexpr TQueryTemplate kLedgerViewLookup{
    .Table = "QZLVKC", .Selected = "KCA001", .Pieces = {"select KCA001 from QZLVKC"}};
constexpr const TQueryTemplate* kTestLookups[] = {
    &kItemsLookup,      &kLedgerCountLookup, &kAllItemsLookup,  &kItemsFromLookup,
    &kSourceCostLookup, &kLedgerViewLookup,  &kItemByCostLookup};
static_assert(kItemsLookup.WellFormed() && kLedgerCountLookup.WellFormed() &&
              kAllItemsLookup.WellFormed() && kItemsFromLookup.WellFormed() &&
              kItemByCostLookup.WellFormed() && kSourceCostLookup.WellFormed());

// A pass of kind 43 over the ledger, whose inserts give these three columns.
const TPassTables kPass{{"QZLDEA", "QZLCBA"}, {"JSKKCA"}, {"jskkca", "kca001", "43"}};
const std::string kPassInsertHead = "insert into JSKKCA (KCA001,KCA002,KCA003) values (";

class ReadCacheTest : public testing::TestWithParam<TBackend> {
 protected:
  void SetUp() override {
    Db.RunFile(FixturePath("host-company.sql"));
    Db.RunFile(FixturePath("host-datasets.sql"));
    Session->SetReadCache(true);
    Session->DeclareLookups(kTestLookups);
    Session->DeclarePassInsert(kPassInsertHead, {"KCA001", "KCA002", "KCA003"});
    Session->SetTrace([this](const std::string& sql) { Traced.push_back(sql); });
  }

  // Every row of a select through the session, with NULLs shown, and whether memory answered.
  TRows Read(const std::string& sql, bool* fromMemory = nullptr) {
    // Remembered so that the check after the loop can prove that a select leaves exactly one trace
    // line, also when memory answers it.
    const size_t before = Traced.size();
    auto data = Session->OpenQueryDataSet(sql, 0);
    TRows rows;
    for (; !data->Eof(); data->Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < data->FieldCount(); ++i) {
        const TField field = data->FieldByName(data->FieldName(i));
        // NULL gets a text of its own because AsString alone might not tell it from an empty
        // string.
        row.push_back(field.IsNull() ? "<null>" : field.AsString());
      }
      rows.push_back(std::move(row));
    }
    EXPECT_EQ(Traced.size(), before + 1);
    // The session marks the trace line of an answer from memory at its end; this is the only sign
    // the tests use for it.
    if (fromMemory != nullptr) *fromMemory = Traced.back().ends_with(TkqDECoder::kFromMemoryMark);
    return rows;
  }

  TTestDatabase Db{GetParam()};
  // Made from Db, so it has to be declared after it.
  std::unique_ptr<TkqDECoder> Session = Db.MakeSession();
  std::vector<std::string> Traced;
};

// Ordered by the key, so that tests may address rows by position: row 0 is A1 and row 2 is A3.
const std::string kItems = "select DEA001, DEA003, DEA022, DEA056 from QZLDEA order by DEA001";
const std::string kClosing = "select CBA002 from QZLCBA";
const std::string kLedgerCount = "select count(*) as n from JSKKCA";

TEST_P(ReadCacheTest, ARepeatedSelectIsAnsweredFromMemoryWithTheSameValuesUntilTheRunEnds) {
  // Starts with the opposite of what is expected, so the check below cannot pass unless Read has
  // set it.
  bool fromMemory = true;
  const TRows first = Read(kItems, &fromMemory);
  EXPECT_FALSE(fromMemory);
  EXPECT_EQ(first[2], (std::vector<std::string>{"A3", "<null>", "<null>", "x1"}));
  EXPECT_EQ(Read(kItems, &fromMemory), first);
  EXPECT_TRUE(fromMemory);
  EXPECT_EQ(Traced.back(), kItems + TkqDECoder::kFromMemoryMark);
  // An answer from memory still counts as a statement: two selects were made and one of them was
  // answered from memory.
  EXPECT_EQ(Session->Statements(), 2);
  EXPECT_EQ(Session->AnsweredFromMemory(), 1);

  // Numbers read from kept text as from the database; the data set reads again from its start.
  auto kept = Session->OpenQueryDataSet(kItems, 0);
  EXPECT_EQ(kept->RecordCount(), 4);
  kept->Next();
  // The second row, read through a name in lower case; field names are found whatever their case.
  EXPECT_DOUBLE_EQ(kept->FieldByName("dea022").AsFloat(), 12.5);
  kept->First();
  EXPECT_EQ(kept->FieldByName("DEA022").AsInteger(), 2);

  // Another program's change is not seen within the run, and is seen in the next.
  Db.Run("update QZLDEA set DEA003 = 'KG' where DEA001 = 'A1'");
  // The change went through Db, past the session, so the cache could not notice it. Within one run
  // the old value is the expected one: the run keeps seeing what it saw first.
  EXPECT_EQ(Read(kItems), first);
  // Marks the end of the run; what was kept is gone and the next read goes to the database.
  Session->DropReadCache();
  EXPECT_EQ(Read(kItems, &fromMemory)[0][1], "KG");
  EXPECT_FALSE(fromMemory);
}

// Outside a pass every write drops everything kept; a statement that is no declared lookup is
// never kept and may have written anything.
TEST_P(ReadCacheTest, AWriteOrAnUndeclaredStatementDropsEverythingKept) {
  bool fromMemory = false;
  Read(kItems);
  Read(kClosing);
  Read(kLedgerCount);  // nothing has written the ledger yet
  EXPECT_EQ(Read(kLedgerCount, &fromMemory), (TRows{{"5"}}));
  EXPECT_TRUE(fromMemory);

  Session->GetSQLData("delete JSKKCA where KCA001='44'", 0);
  EXPECT_EQ(Read(kLedgerCount, &fromMemory), (TRows{{"4"}}));
  EXPECT_FALSE(fromMemory);
  Read(kClosing, &fromMemory);
  EXPECT_FALSE(fromMemory) << "outside a pass a write drops everything";
  Session->GetSQLData("insert into JSKKCA (KCA001, KCA002) values ('44', 'R2')", 0);
  EXPECT_EQ(Read(kLedgerCount, &fromMemory), (TRows{{"5"}}));
  EXPECT_FALSE(fromMemory);
  // A join naming the ledger is no declared lookup: it goes to the database every time.
  const std::string joined =
      "select count(*) as n from QZLCBA, JSKKCA where KCA002 = 'R2' and CBA002 = '202610'";
  Read(joined);
  EXPECT_EQ(Read(joined, &fromMemory), (TRows{{"1"}}));
  EXPECT_FALSE(fromMemory);
  Read(kClosing, &fromMemory);
  EXPECT_FALSE(fromMemory) << "an undeclared statement may have written";
  Read(kClosing, &fromMemory);
  EXPECT_TRUE(fromMemory);
  Session->GetSQLData("update QZLDEA set DEA003='KG' where DEA001='A1'", 0);
  EXPECT_EQ(Read(kItems, &fromMemory)[0][1], "KG");
  EXPECT_FALSE(fromMemory);
}

// Inside a pass its own delete and inserts keep the lookups of other tables, and of ledger rows
// the insert cannot be one of: another line, where the line's column compares by bytes. A row
// of another kind, or in any other form, is no insert of the pass's own: it drops everything.
TEST_P(ReadCacheTest, APassesOwnInsertsKeepWhatTheyCannotChange) {
  const bool kept = KeepsLedgerLookups(GetParam());
  const bool pg = GetParam() == TBackend::Postgres;
  const bool mariadb = GetParam() == TBackend::Mariadb;
  const std::string lookup =
      "select KCA018,KCA019 from JSKKCA where (KCA001='43') and (KCA002='LO1') and (KCA003='001')";
  const struct {
    std::string Write;
    bool CaseBlindNumber;  // KCA002 of a collation that calls lo1 LO1 (PostgreSQL, MariaDB)
    bool LedgerKept;       // on a backend that tells which columns compare by bytes
    bool OthersKept;
    const char* Reason;
  } cases[] = {
      {kPassInsertHead + "'43','LO1','002')", false, true, true, "another line"},
      {kPassInsertHead + "'43','LO1','001')", false, false, true, "the very row"},
      {kPassInsertHead + "'43','LO1','001 ')", false, false, true, "char(n) pads with blanks"},
      {kPassInsertHead + "'43','lo1','002')", true, true, true, "another line, case-blind"},
      {kPassInsertHead + "'43','lo1','001')", true, false, true,
       "a collation that may call "
       "lo1 LO1"},
      {kPassInsertHead + "'44','LO1','001')", false, false, false, "another kind's row"},
      {kPassInsertHead + "'43 ','LO1','002')", false, false, false, "not the kind's own bytes"},
      {"insert into JSKKCA (KCA001,KCA002) values ('43','LO1')", false, false, false,
       "another form"},
      {kPassInsertHead + "'43','LO1','002') ", false, false, false, "one byte more"},
      {"update JSKKCA set KCA019='1' where KCA001='43'", false, false, false, "an update"},
      {"insert into JSKKAA (KAA001) values ('LO1')", false, false, false, "another table"},
  };
  Db.Run(
      "insert into JSKKCA (KCA001, KCA002, KCA003, KCA018, KCA019) values ('43', 'LO1', "
      "'001', 10, 12.5)");
  for (const auto& c : cases) {
    if (c.CaseBlindNumber && !pg && !mariadb) continue;
    SCOPED_TRACE(c.Reason);
    if (c.CaseBlindNumber && pg) {
      Db.Run(
          "create collation if not exists varnex_case_blind (provider = icu, locale = "
          "'und-u-ks-level2', deterministic = false)");
      Db.Run("alter table JSKKCA alter column KCA002 type text collate varnex_case_blind");
    }
    if (c.CaseBlindNumber && mariadb)
      Db.Run("alter table JSKKCA modify KCA002 varchar(255) collate utf8mb4_unicode_ci");
    Session->DropReadCache();
    Session->BeginPass(kPass, {});
    bool fromMemory = false;
    const TRows before = Read(lookup);
    Read(kClosing);
    // SQLite tells no column that compares by bytes: every own insert would drop the ledger's
    // lookups, so none is kept in a pass.
    Read(lookup, &fromMemory);
    ASSERT_EQ(fromMemory, kept);
    Session->GetSQLData(c.Write, 0);
    Read(lookup, &fromMemory);
    EXPECT_EQ(fromMemory, c.LedgerKept && kept) << c.Write;
    Read(kClosing, &fromMemory);
    EXPECT_EQ(fromMemory, c.OthersKept) << c.Write;
    Session->RollbackPass();
    EXPECT_EQ(Db.Query(lookup).size(), before.size());
    if (c.CaseBlindNumber && pg) Db.Run("alter table JSKKCA alter column KCA002 type varchar(20)");
    if (c.CaseBlindNumber && mariadb)
      Db.Run("alter table JSKKCA modify KCA002 varchar(255) collate utf8mb4_nopad_bin");
  }
}

TEST_P(ReadCacheTest, AStatementOfUnknownReachDropsWhatWasKept) {
  bool fromMemory = false;
  Read(kClosing);
  Session->GetSQLData("create table QZLTMP (a text)", 0);
  Read(kClosing, &fromMemory);
  EXPECT_FALSE(fromMemory);
  // Read after it, the lookup is kept again.
  Read(kClosing, &fromMemory);
  EXPECT_TRUE(fromMemory);
  Session->DropReadCache();
  Read(kClosing);
  Read(kClosing, &fromMemory);
  EXPECT_TRUE(fromMemory);
}

// A write in a form the host does not read for certain still drops what is kept of its table.
// The cases run in turn on one table, each in a run of its own; a form a backend refuses has no
// text for it.
TEST_P(ReadCacheTest, EveryFormOfWriteDropsWhatIsKeptOfTheTableItWrites) {
  const TBackend backend = GetParam();
  // MariaDB names a table's schema by its database, this test's own.
  const std::string mariadbSchema = backend == TBackend::Mariadb
                                        ? "update " + Db.Query("select database()")[0][0] +
                                              ".QZLDEA set DEA003='F7' where DEA001='A1'"
                                        : "";
  const struct {
    const char* Sqlite;
    const char* Postgres;
    const char* Mariadb;
    const char* Reason;
  } cases[] = {
      {"update or replace QZLDEA set DEA003='F1' where DEA001='A1'", nullptr,
       "update ignore QZLDEA set DEA003='F1' where DEA001='A1'", "an update's conflict clause"},
      {nullptr, "update only QZLDEA set DEA003='F2' where DEA001='A1'", nullptr,
       "an update of a table without its heirs"},
      {nullptr, "delete from only QZLDEA where DEA001='A2'", nullptr, "a delete without heirs"},
      {"insert or ignore into QZLDEA (DEA001, DEA003) values ('A9', 'F3')",
       "insert into QZLDEA (DEA001, DEA003) values ('A9', 'F3') on conflict do nothing",
       "insert ignore into QZLDEA (DEA001, DEA003) values ('A9', 'F3')",
       "an insert's conflict clause"},
      {"replace into QZLDEA (DEA001, DEA003) values ('A8', 'F4')", nullptr,
       "replace into QZLDEA (DEA001, DEA003) values ('A8', 'F4')", "replace into"},
      {"with gone as (select 'A4' as k) delete from QZLDEA where DEA001 in (select k from gone)",
       "with gone as (select 'A4' as k) delete from QZLDEA where DEA001 in (select k from gone)",
       nullptr, "a delete after a with"},
      {nullptr,
       "merge into QZLDEA d using (select 'A1' as k) s on d.DEA001 = s.k when matched then "
       "update set DEA003 = 'F5'",
       nullptr, "a merge"},
      {"update \"qzldea\" set DEA003='F6' where DEA001='A1'",
       "update \"qzldea\" set DEA003='F6' where DEA001='A1'",
       "update \"QZLDEA\" set DEA003='F6' where DEA001='A1'", "a quoted name"},
      {"update main.QZLDEA set DEA003='F7' where DEA001='A1'",
       "update public.QZLDEA set DEA003='F7' where DEA001='A1'", mariadbSchema.c_str(),
       "a schema's name"},
      {"/* clerk */ update QZLDEA set DEA003='F8' where DEA001='A1'",
       "/* clerk */ update QZLDEA set DEA003='F8' where DEA001='A1'",
       "/* clerk */ update QZLDEA set DEA003='F8' where DEA001='A1'",
       "a block comment before the verb"},
      {"-- clerk\nupdate QZLDEA set DEA003='F9' where DEA001='A1'",
       "-- clerk\nupdate QZLDEA set DEA003='F9' where DEA001='A1'",
       "-- clerk\nupdate QZLDEA set DEA003='F9' where DEA001='A1'",
       "a line comment before the verb"},
      {"update QZLDEA as d set DEA003='FA' where d.DEA001='A1'",
       "update QZLDEA as d set DEA003='FA' where d.DEA001='A1'",
       "update QZLDEA as d set DEA003='FA' where d.DEA001='A1'", "an alias"},
      {"alter table QZLDEA add column DEA099 text default 'x'",
       "alter table QZLDEA add column DEA099 text default 'x'",
       "alter table QZLDEA add column DEA099 text default 'x'", "DDL"},
      {nullptr, "truncate QZLDEA", "truncate QZLDEA", "truncate"},
  };
  const std::string all = "select * from QZLDEA order by DEA001";
  for (const auto& c : cases) {
    const char* sql = SpeaksPostgres(backend)        ? c.Postgres
                      : backend == TBackend::Mariadb ? c.Mariadb
                                                     : c.Sqlite;
    if (sql == nullptr) continue;
    SCOPED_TRACE(c.Reason);
    Session->DropReadCache();
    bool fromMemory = false;
    const TRows before = Read(all);
    Read(all, &fromMemory);
    ASSERT_TRUE(fromMemory);
    Session->GetSQLData(sql, 0);
    const TRows after = Read(all);
    Session->DropReadCache();
    const TRows stored = Read(all);
    EXPECT_EQ(after, stored) << sql;
    EXPECT_NE(stored, before) << sql << " changed nothing";
  }
}

// Objects that let a pass's own inserts reach further than their rows drop what is kept at each
// of them; views, rules and triggers that those inserts cannot reach cost nothing.
TEST_P(ReadCacheTest, OnlyWhatThePassesInsertsReachDropsWhatIsKept) {
  const bool pg = SpeaksPostgres(GetParam());
  const bool mariadb = GetParam() == TBackend::Mariadb;
  // A trigger of `name` after an insert on `table` that writes QZLCBA, and its drop.
  const auto trigger = [pg, mariadb](const std::string& name, const std::string& table) {
    if (pg)
      return std::pair<std::string, std::string>(
          "create trigger " + name + " after insert on " + table +
              " for each row execute function varnex_touch()",
          "drop trigger " + name + " on " + table);
    const std::string body = mariadb ? " for each row update QZLCBA set CBA002 = CBA002"
                                     : " begin update QZLCBA set CBA002 = CBA002; end";
    return std::pair<std::string, std::string>(
        "create trigger " + name + " after insert on " + table + body, "drop trigger " + name);
  };
  const auto [otherTrigger, dropOtherTrigger] = trigger("oth", "QZLOTH");
  const auto [ledgerTrigger, dropLedgerTrigger] = trigger("led", "JSKKCA");
  // A quoted name as the server keeps it: PostgreSQL folds unquoted names to lower case,
  // MariaDB keeps them as the schema wrote them.
  const std::string quotedReadTable = mariadb ? "\"QZLCBA\"" : "\"qzlcba\"";
  Db.Run("create table QZLOTH (OTH001 varchar(10))");
  if (pg) {
    Db.Run("create schema varnex_ext");
    Db.Run("create table varnex_ext.QZLCBX (a text)");
    Db.Run(
        "create function varnex_touch() returns trigger language plpgsql as $$ begin update "
        "QZLCBA set CBA002 = CBA002; return new; end $$");
  }
  const struct {
    const char* Reason;
    std::string Create, Drop;
    bool PgOnly;
    bool Keeps;
  } cases[] = {
      {"a view over an unrelated table", "create view QZLVOT as select * from QZLOTH",
       "drop view QZLVOT", false, true},
      {"a view in another schema", "create view varnex_ext.v as select * from varnex_ext.QZLCBX",
       "drop view varnex_ext.v", true, true},
      {"a trigger on an unrelated table", otherTrigger, dropOtherTrigger, false, true},
      {"a view over a table the run reads", "create view QZLVEW as select CBA002 from QZLCBA",
       "drop view QZLVEW", false, true},
      {"a view over tables the run reads, named in a join",
       "create view QZLVEW as select q.CBA002 from QZLOTH o join " + quotedReadTable +
           " q on o.OTH001 = q.CBA002",
       "drop view QZLVEW", false, true},
      {"a rule on a table the run reads", "create rule r as on update to QZLCBA do also notify x",
       "drop rule r on QZLCBA", true, true},
      {"a trigger on the table the pass writes, writing one it reads", ledgerTrigger,
       dropLedgerTrigger, false, false},
      {"a rule on the table the pass writes",
       "create rule r as on insert to JSKKCA do also update QZLCBA set CBA002 = CBA002",
       "drop rule r on JSKKCA", true, false},
      {"a lookup's table that is a view over the one the pass writes",
       "create view QZLVKC as select KCA001 from JSKKCA", "drop view QZLVKC", false, false},
  };
  for (const auto& c : cases) {
    if (c.PgOnly && !pg) continue;
    SCOPED_TRACE(c.Reason);
    Db.Run(c.Create);
    Session->DropReadCache();
    Session->BeginPass(kPass, {});
    bool fromMemory = false;
    Read(kClosing, &fromMemory);
    EXPECT_FALSE(fromMemory);
    Read(kClosing, &fromMemory);
    EXPECT_TRUE(fromMemory) << "kept before the write";
    Session->GetSQLData(kPassInsertHead + "'43','R9','001')", 0);
    Read(kClosing, &fromMemory);
    EXPECT_EQ(fromMemory, c.Keeps);
    Session->RollbackPass();
    Session->DropReadCache();
    Db.Run(c.Drop);
  }
}

// Lookups sent ahead on a server answer their turns from memory once collected, unless a write
// came while they were on their way. After a write that may not be committed yet nothing is sent
// apart from it: ReadAhead reads those lookups behind it instead.
TEST_P(ReadCacheTest, WhatIsSentAheadAnswersItsTurnUnlessAWriteCameMeanwhile) {
  const bool server = SendsAheadApart(GetParam());
  const bool readsAhead = ReadsAhead(GetParam());
  const TRows closing = Db.Query(kClosing);
  const auto tracedSince = [this](size_t before) {
    return std::vector<std::string>(Traced.begin() + static_cast<std::ptrdiff_t>(before),
                                    Traced.end());
  };
  size_t before = Traced.size();
  Session->SendAhead({kItems, kClosing, "select CBA002 from QZLCBA where CBA002 = 'x'"});
  std::vector<std::string> sent = tracedSince(before);
  EXPECT_EQ(sent.size(), server ? 2U : 0U) << "only declared lookups are sent";
  for (const std::string& line : sent) EXPECT_TRUE(line.ends_with(TkqDECoder::kReadAheadMark));
  Session->CollectAhead();
  bool fromMemory = !server;
  EXPECT_EQ(Read(kClosing, &fromMemory), closing);
  EXPECT_EQ(fromMemory, server);
  Read(kItems, &fromMemory);
  EXPECT_EQ(fromMemory, server);

  Session->DropReadCache();
  Session->SendAhead({kItems, kClosing});
  Session->GetSQLData("update QZLDEA set DEA003='KG' where DEA001='A1'", 0);
  Session->CollectAhead();
  EXPECT_EQ(Read(kItems, &fromMemory)[0][1], "KG");
  EXPECT_FALSE(fromMemory) << "an answer read while a write came is not kept";
  Read(kClosing, &fromMemory);
  EXPECT_FALSE(fromMemory);

  Session->DropReadCache();
  Session->GetSQLData("delete JSKKCA where KCA001='44'", 0);
  before = Traced.size();
  Session->SendAhead({kLedgerCount});
  EXPECT_TRUE(tracedSince(before).empty()) << "nothing is sent apart from the delete";
  Session->ReadAhead({kLedgerCount});
  sent = tracedSince(before);
  EXPECT_EQ(sent.size(), readsAhead ? 1U : 0U) << "read behind the delete";
  EXPECT_EQ(Read(kLedgerCount, &fromMemory), (TRows{{"4"}}));
  EXPECT_EQ(fromMemory, readsAhead);

  // Dropped before it is collected, a sending leaves the connections as they were.
  Session->DropReadCache();
  Session->SendAhead({kClosing});
  Session->DropReadCache();
  EXPECT_EQ(Read(kClosing, &fromMemory), closing);
  EXPECT_FALSE(fromMemory);
  Session->SendAhead({kItems});
  Session->SendAhead({kClosing});  // collects the first
  Session->CollectAhead();
  Read(kItems, &fromMemory);
  EXPECT_EQ(fromMemory, server);
  Read(kClosing, &fromMemory);
  EXPECT_TRUE(fromMemory);
}

// In a transaction of the caller's own nothing can be sent apart: nothing is traced or taken as
// asked, and the same lookups read ahead in their window go behind the transaction's writes,
// which they see.
TEST_P(ReadCacheTest, InACallersTransactionLookupsAreReadAheadBehindItsWrites) {
  const bool server = ReadsAhead(GetParam());
  Session->Database().Begin();
  Session->GetSQLData("delete JSKKCA where KCA001='44'", 0);
  const size_t before = Traced.size();
  Session->SendAhead({kLedgerCount, kItems});
  EXPECT_EQ(Traced.size(), before) << "nothing was sent";
  Session->CollectAhead();
  Session->ReadAhead({kLedgerCount, kItems});
  EXPECT_EQ(Traced.size(), before + (server ? 2U : 0U));
  bool fromMemory = !server;
  EXPECT_EQ(Read(kLedgerCount, &fromMemory), (TRows{{"4"}})) << "the delete is seen";
  EXPECT_EQ(fromMemory, server);
  Read(kItems, &fromMemory);
  EXPECT_EQ(fromMemory, server);
  Session->Database().Rollback();
}

// A pass inside a caller's transaction holds its tables: its lookups of other tables go apart,
// but none of the ledger, where the passes before it in the transaction wrote rows not
// committed yet, of any kind. A statement not a pass's own stops every sending apart for the
// rest of the transaction, the later passes' too; a pass of its own sends again.
TEST_P(ReadCacheTest, APassInACallersTransactionSendsApartOnlyWhatNoPassOfItWrote) {
  if (GetParam() != TBackend::Postgres)
    GTEST_SKIP() << "only PostgreSQL through libpq sends lookups apart";
  const std::string otherKind = StatementText(kSourceCostLookup, {"44", "R1", "1"});
  const auto sentApart = [this](const std::vector<std::string>& lookups) {
    const size_t before = Traced.size();
    Session->SendAhead(lookups);
    std::vector<std::string> sent(Traced.begin() + static_cast<std::ptrdiff_t>(before),
                                  Traced.end());
    Session->CollectAhead();
    return sent;
  };
  Session->Database().Begin();
  Session->BeginPass(kPass, {});
  EXPECT_EQ(sentApart({kItems, otherKind}),
            (std::vector<std::string>{kItems + TkqDECoder::kReadAheadMark}));
  Session->GetSQLData("update QZLCBA set CBA002 = CBA002", 0);
  EXPECT_TRUE(sentApart({kClosing}).empty()) << "after the update, in its pass";
  Session->EndPass();
  Session->DropReadCache();
  Session->BeginPass(kPass, {});
  EXPECT_TRUE(sentApart({kClosing}).empty()) << "after the update, in a later pass";
  Session->EndPass();
  Session->Database().Rollback();

  Session->DropReadCache();
  Session->BeginPass(kPass, {});
  EXPECT_EQ(sentApart({kClosing, otherKind}).size(), 2U) << "a pass of its own";
  Session->EndPass();
}

// A key set the server refuses inside a caller's transaction is undone to its savepoint: the
// transaction goes on, each lookup is opened in its turn, and that lookup is read one key per
// select from then on.
TEST_P(ReadCacheTest, AKeySetRefusedInACallersTransactionLeavesEachLookupToItsTurn) {
  if (!ReadsAhead(GetParam())) GTEST_SKIP() << "this backend reads nothing ahead";
  if (GetParam() == TBackend::Mariadb)
    GTEST_SKIP() << "MariaDB compares 'abc' with a number as 0, a warning: it refuses no such "
                    "key set";
  const std::string good = StatementText(kItemByCostLookup, {"12.5"});
  const std::string bad = StatementText(kItemByCostLookup, {"abc"});
  Session->Database().Begin();
  size_t before = Traced.size();
  Session->ReadAhead({good, bad});
  EXPECT_EQ(Traced.size(), before + 1) << "one key set";
  bool fromMemory = true;
  EXPECT_EQ(Read(good, &fromMemory), (TRows{{"A2"}}));
  EXPECT_FALSE(fromMemory) << "opened in its turn";
  before = Traced.size();
  Session->ReadAhead(
      {StatementText(kItemByCostLookup, {"2"}), StatementText(kItemByCostLookup, {"0.1"})});
  ASSERT_EQ(Traced.size(), before + 2) << "one select per key";
  EXPECT_EQ(Traced[before], StatementText(kItemByCostLookup, {"2"}) + TkqDECoder::kReadAheadMark);
  EXPECT_EQ(Read(StatementText(kItemByCostLookup, {"0.1"}), &fromMemory), (TRows{{"A4"}}));
  EXPECT_TRUE(fromMemory);
  Session->Database().Rollback();
}

TEST_P(ReadCacheTest, ALargeResultIsReadWholeAndNotKept) {
  std::string insert = "insert into QZLDEA (DEA001, DEA003) values ";
  constexpr int kRows = 3000;  // some 200 KiB of text, beyond what one kept result may hold
  for (int i = 0; i < kRows; ++i) {
    insert += (i > 0 ? ", ('B" : "('B") + std::to_string(100000 + i) + "', '" +
              std::string(60, static_cast<char>('a' + i % 26)) + "')";
  }
  Db.Run(insert);
  const std::string all = StatementText(kItemsFromLookup, {"B"});
  const TRows direct = Db.Query(all);
  bool fromMemory = true;
  TRows rows = Read(all, &fromMemory);
  for (auto& row : rows)
    for (auto& cell : row)
      if (cell == "<null>") cell.clear();
  EXPECT_EQ(rows, direct);
  Read(all, &fromMemory);
  EXPECT_FALSE(fromMemory);

  // Counted and read again from the start, across the kept part and the live rest.
  auto data = Session->OpenQueryDataSet(all, 0);
  for (int i = 0; i < kRows - 1; ++i) data->Next();
  EXPECT_EQ(data->FieldByName("DEA001").AsString(), "B" + std::to_string(100000 + kRows - 1));
  EXPECT_EQ(data->RecordCount(), kRows);
  data->First();
  EXPECT_EQ(data->FieldByName("DEA001").AsString(), "B100000");
  for (int i = 0; i < 2000; ++i) data->Next();
  EXPECT_EQ(data->FieldByName("DEA001").AsString(), "B102000");
  EXPECT_LE(Session->CachedBytes(), TkqDECoder::MaxCachedBytes());
}

// Runs each test of the fixture once for each backend available where the tests run.
INSTANTIATE_TEST_SUITE_P(Backends, ReadCacheTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
