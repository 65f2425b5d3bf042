// The run's read cache: which statements it may answer, what it answers, and what drops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/TkqDECoder.h"
#include "host/db/TStatementAccess.h"
#include "host/db/TStatementShapes.h"
#include "tests/support/TBackendName.h"
#include "tests/support/TTestDatabase.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Each case is read alone, and through shapes that have read the cases before it (among them
// texts of the same shape with other values, or with a `?` where another has a literal).
TEST(StatementAccessTest, OnlyPlainSelectsAndNamedWritesAreSureReadAloneOrByShape) {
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
  };
  TStatementShapes shapes;
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Reason);
      for (const TStatementAccess& access : {StatementAccess(c.Sql), shapes.Access(c.Sql)}) {
        EXPECT_EQ(access.Kind, c.Kind) << c.Sql;
        if (c.Kind == K::Read) {
          EXPECT_NE(std::find(access.Names.begin(), access.Names.end(), c.Table),
                    access.Names.end());
          EXPECT_EQ(std::find(access.Names.begin(), access.Names.end(), "a1"), access.Names.end());
        }
        if (c.Kind == K::Write) {
          EXPECT_EQ(access.Written, c.Table);
        }
      }
    }
  }
  // Texts that differ only in their values are one shape.
  EXPECT_LT(shapes.Shapes(), std::size(cases));
}

class ReadCacheTest : public testing::TestWithParam<TBackend> {
 protected:
  void SetUp() override {
    Db.RunFile(FixturePath("host-company.sql"));
    Db.RunFile(FixturePath("host-datasets.sql"));
    Session->SetReadCache(true);
    Session->SetTrace([this](const std::string& sql) { Traced.push_back(sql); });
  }

  // Every row of a select through the session, with NULLs shown, and whether memory answered.
  TRows Read(const std::string& sql, bool* fromMemory = nullptr) {
    const size_t before = Traced.size();
    auto data = Session->OpenQueryDataSet(sql, 0);
    TRows rows;
    for (; !data->Eof(); data->Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < data->FieldCount(); ++i) {
        const TField field = data->FieldByName(data->FieldName(i));
        row.push_back(field.IsNull() ? "<null>" : field.AsString());
      }
      rows.push_back(std::move(row));
    }
    EXPECT_EQ(Traced.size(), before + 1);
    if (fromMemory != nullptr) *fromMemory = Traced.back().ends_with(TkqDECoder::kFromMemoryMark);
    return rows;
  }

  TTestDatabase Db{GetParam()};
  std::unique_ptr<TkqDECoder> Session = Db.MakeSession();
  std::vector<std::string> Traced;
};

const std::string kItems = "select DEA001, DEA003, DEA022, DEA056 from QZLDEA order by DEA001";
const std::string kClosing = "select CBA002 from QZLCBA";
const std::string kLedgerCount = "select count(*) as n from JSKKCA";

TEST_P(ReadCacheTest, ARepeatedSelectIsAnsweredFromMemoryWithTheSameValuesUntilTheRunEnds) {
  bool fromMemory = true;
  const TRows first = Read(kItems, &fromMemory);
  EXPECT_FALSE(fromMemory);
  EXPECT_EQ(first[2], (std::vector<std::string>{"A3", "<null>", "<null>", "x1"}));
  EXPECT_EQ(Read(kItems, &fromMemory), first);
  EXPECT_TRUE(fromMemory);
  EXPECT_EQ(Traced.back(), kItems + TkqDECoder::kFromMemoryMark);
  EXPECT_EQ(Session->Statements(), 2);
  EXPECT_EQ(Session->AnsweredFromMemory(), 1);

  // Numbers read from kept text as from the database; the data set reads again from its start.
  auto kept = Session->OpenQueryDataSet(kItems, 0);
  EXPECT_EQ(kept->RecordCount(), 4);
  kept->Next();
  EXPECT_DOUBLE_EQ(kept->FieldByName("dea022").AsFloat(), 12.5);
  kept->First();
  EXPECT_EQ(kept->FieldByName("DEA022").AsInteger(), 2);

  // Another program's change is not seen within the run, and is seen in the next.
  Db.Run("update QZLDEA set DEA003 = 'KG' where DEA001 = 'A1'");
  EXPECT_EQ(Read(kItems), first);
  Session->DropReadCache();
  EXPECT_EQ(Read(kItems, &fromMemory)[0][1], "KG");
  EXPECT_FALSE(fromMemory);
}

TEST_P(ReadCacheTest, AWriteDropsWhatWasKeptForItsTableAndItIsNeverKeptAgainInTheRun) {
  bool fromMemory = false;
  Read(kItems);
  Read(kClosing);
  Read(kLedgerCount);  // nothing has written the ledger yet
  EXPECT_EQ(Read(kLedgerCount, &fromMemory), (TRows{{"5"}}));
  EXPECT_TRUE(fromMemory);

  Session->GetSQLData("delete JSKKCA where KCA001='44'", 0);
  EXPECT_EQ(Read(kLedgerCount, &fromMemory), (TRows{{"4"}}));
  EXPECT_FALSE(fromMemory);
  Session->GetSQLData("insert into JSKKCA (KCA001, KCA002) values ('44', 'R2')", 0);
  EXPECT_EQ(Read(kLedgerCount, &fromMemory), (TRows{{"5"}}));
  EXPECT_FALSE(fromMemory);
  // A join naming the ledger goes to the database too.
  const std::string joined =
      "select count(*) as n from QZLCBA, JSKKCA where KCA002 = 'R2' and CBA002 = '202610'";
  Read(joined);
  EXPECT_EQ(Read(joined, &fromMemory), (TRows{{"1"}}));
  EXPECT_FALSE(fromMemory);

  // Tables nobody wrote are still answered from memory.
  Read(kClosing, &fromMemory);
  EXPECT_TRUE(fromMemory);
  Session->GetSQLData("update QZLDEA set DEA003='KG' where DEA001='A1'", 0);
  EXPECT_EQ(Read(kItems, &fromMemory)[0][1], "KG");
  EXPECT_FALSE(fromMemory);
  Read(kClosing, &fromMemory);
  EXPECT_TRUE(fromMemory);
}

TEST_P(ReadCacheTest, AStatementOfUnknownReachStopsTheKeepingForTheRun) {
  bool fromMemory = false;
  Read(kClosing);
  Session->GetSQLData("create table QZLTMP (a text)", 0);
  Read(kClosing, &fromMemory);
  EXPECT_FALSE(fromMemory);
  Read(kClosing, &fromMemory);
  EXPECT_FALSE(fromMemory);
  Session->DropReadCache();
  Read(kClosing);
  Read(kClosing, &fromMemory);
  EXPECT_TRUE(fromMemory);
}

// A write in a form the host does not read for certain still drops what is kept of its table.
// The cases run in turn on one table, each in a run of its own; a form a backend refuses has no
// text for it.
TEST_P(ReadCacheTest, EveryFormOfWriteDropsWhatIsKeptOfTheTableItWrites) {
  const bool pg = GetParam() == TBackend::Postgres;
  const struct {
    const char* Sqlite;
    const char* Postgres;
    const char* Reason;
  } cases[] = {
      {"update or replace QZLDEA set DEA003='F1' where DEA001='A1'", nullptr,
       "an update's conflict clause"},
      {nullptr, "update only QZLDEA set DEA003='F2' where DEA001='A1'",
       "an update of a table without its heirs"},
      {nullptr, "delete from only QZLDEA where DEA001='A2'", "a delete without heirs"},
      {"insert or ignore into QZLDEA (DEA001, DEA003) values ('A9', 'F3')",
       "insert into QZLDEA (DEA001, DEA003) values ('A9', 'F3') on conflict do nothing",
       "an insert's conflict clause"},
      {"replace into QZLDEA (DEA001, DEA003) values ('A8', 'F4')", nullptr, "replace into"},
      {"with gone as (select 'A4' as k) delete from QZLDEA where DEA001 in (select k from gone)",
       "with gone as (select 'A4' as k) delete from QZLDEA where DEA001 in (select k from gone)",
       "a delete after a with"},
      {nullptr,
       "merge into QZLDEA d using (select 'A1' as k) s on d.DEA001 = s.k when matched then "
       "update set DEA003 = 'F5'",
       "a merge"},
      {"update \"qzldea\" set DEA003='F6' where DEA001='A1'",
       "update \"qzldea\" set DEA003='F6' where DEA001='A1'", "a quoted name"},
      {"update main.QZLDEA set DEA003='F7' where DEA001='A1'",
       "update public.QZLDEA set DEA003='F7' where DEA001='A1'", "a schema's name"},
      {"/* clerk */ update QZLDEA set DEA003='F8' where DEA001='A1'",
       "/* clerk */ update QZLDEA set DEA003='F8' where DEA001='A1'",
       "a block comment before the verb"},
      {"-- clerk\nupdate QZLDEA set DEA003='F9' where DEA001='A1'",
       "-- clerk\nupdate QZLDEA set DEA003='F9' where DEA001='A1'",
       "a line comment before the verb"},
      {"update QZLDEA as d set DEA003='FA' where d.DEA001='A1'",
       "update QZLDEA as d set DEA003='FA' where d.DEA001='A1'", "an alias"},
      {"alter table QZLDEA add column DEA099 text default 'x'",
       "alter table QZLDEA add column DEA099 text default 'x'", "DDL"},
      {nullptr, "truncate QZLDEA", "truncate"},
  };
  const std::string all = "select * from QZLDEA order by DEA001";
  for (const auto& c : cases) {
    const char* sql = pg ? c.Postgres : c.Sqlite;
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

// Objects that let a statement reach tables it does not name stop the keeping only when they
// involve a table the run reads or writes; over other tables they cost nothing.
TEST_P(ReadCacheTest, ViewsTriggersAndRulesStopTheKeepingOnlyOverTheRunsTables) {
  const bool pg = GetParam() == TBackend::Postgres;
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
    const char* Write;  // run between the two reads; empty for none
    bool Keeps;
  } cases[] = {
      {"a view over an unrelated table", "create view QZLVOT as select * from QZLOTH",
       "drop view QZLVOT", false, "", true},
      {"a view in another schema", "create view varnex_ext.v as select * from varnex_ext.QZLCBX",
       "drop view varnex_ext.v", true, "", true},
      {"a trigger on an unrelated table",
       pg ? "create trigger oth after insert on QZLOTH for each row execute function "
            "varnex_touch()"
          : "create trigger oth after insert on QZLOTH begin update QZLCBA set CBA002 = CBA002; "
            "end",
       pg ? "drop trigger oth on QZLOTH" : "drop trigger oth", false,
       "insert into JSKKCA (KCA001, KCA002) values ('44', 'R9')", true},
      {"a view over a table the run reads", "create view QZLVEW as select CBA002 from QZLCBA",
       "drop view QZLVEW", false, "", false},
      {"a view over a table the run writes, named in a join",
       "create view QZLVEW as select q.CBA002 from QZLOTH o join \"qzlcba\" q on o.OTH001 = "
       "q.CBA002",
       "drop view QZLVEW", false, "", false},
      {"a trigger on a table the run writes, writing one it reads",
       pg ? "create trigger led after insert on JSKKCA for each row execute function "
            "varnex_touch()"
          : "create trigger led after insert on JSKKCA begin update QZLCBA set CBA002 = CBA002; "
            "end",
       pg ? "drop trigger led on JSKKCA" : "drop trigger led", false,
       "insert into JSKKCA (KCA001, KCA002) values ('44', 'R9')", false},
      {"a rule on a table the run reads", "create rule r as on update to QZLCBA do also notify x",
       "drop rule r on QZLCBA", true, "", false},
  };
  for (const auto& c : cases) {
    if (c.PgOnly && !pg) continue;
    SCOPED_TRACE(c.Reason);
    Db.Run(c.Create);
    Session->DropReadCache();
    bool fromMemory = false;
    Read(kClosing, &fromMemory);
    EXPECT_FALSE(fromMemory);
    if (*c.Write != 0) {
      Read(kClosing, &fromMemory);
      EXPECT_TRUE(fromMemory) << "kept before the write";
      Session->GetSQLData(c.Write, 0);
    }
    Read(kClosing, &fromMemory);
    EXPECT_EQ(fromMemory, c.Keeps);
    Session->DropReadCache();
    Db.Run(c.Drop);
  }
}

// Lookups sent ahead on a server answer their turns from memory once collected, but not where
// the run wrote their table while they were on their way, nor of a table it wrote before.
TEST_P(ReadCacheTest, WhatIsSentAheadAnswersItsTurnUnlessTheRunWroteItsTableMeanwhile) {
  const bool server = GetParam() == TBackend::Postgres;
  const TRows closing = Db.Query(kClosing);
  Session->GetSQLData("delete JSKKCA where KCA001='44'", 0);
  const size_t before = Traced.size();
  Session->SendAhead({kItems, kClosing, kLedgerCount});
  const std::vector<std::string> sent(Traced.begin() + static_cast<std::ptrdiff_t>(before),
                                      Traced.end());
  EXPECT_EQ(sent.size(), server ? 2U : 0U) << "only what the run has not written is sent";
  for (const std::string& line : sent) EXPECT_TRUE(line.ends_with(TkqDECoder::kReadAheadMark));
  Session->GetSQLData("update QZLDEA set DEA003='KG' where DEA001='A1'", 0);
  Session->CollectAhead();
  bool fromMemory = !server;
  EXPECT_EQ(Read(kClosing, &fromMemory), closing);
  EXPECT_EQ(fromMemory, server);
  EXPECT_EQ(Read(kItems, &fromMemory)[0][1], "KG");
  EXPECT_FALSE(fromMemory) << "an answer of a table written on its way is not kept";
  Read(kLedgerCount, &fromMemory);
  EXPECT_FALSE(fromMemory);

  // Dropped before it is collected, a sending leaves the connections as they were.
  Session->DropReadCache();
  Session->SendAhead({kClosing, "select CBA002 from QZLCBA where CBA002 = 'x"});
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

TEST_P(ReadCacheTest, ALargeResultIsReadWholeAndNotKept) {
  std::string insert = "insert into QZLDEA (DEA001, DEA003) values ";
  constexpr int kRows = 3000;  // some 200 KiB of text, beyond what one kept result may hold
  for (int i = 0; i < kRows; ++i) {
    insert += (i > 0 ? ", ('B" : "('B") + std::to_string(100000 + i) + "', '" +
              std::string(60, static_cast<char>('a' + i % 26)) + "')";
  }
  Db.Run(insert);
  const std::string all = "select DEA001, DEA003 from QZLDEA where DEA001 >= 'B' order by DEA001";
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
  EXPECT_LE(Session->ReadCache()->Bytes(), TReadCache::kMaxBytes);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadCacheTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
