// Transactions the host opens on the PostgreSQL server: all statements on one connection, large
// selects read through cursors between the writes, and what Commit and Rollback leave.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/QuotedStr.h"
#include "host/db/TDatabase.h"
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
  // Back in autocommit: each statement shows once it has reached the server (a write may still
  // be on its way when Execute returns).
  Database().Execute("insert into QZLDDA (DDA001) values ('AFTER')");
  Database().Flush();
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

// Inserts of one shape inside a group, or inside a transaction the caller opened, go out many
// rows to a statement. A refused row is found and raised as it is when each goes alone: its own
// text and message, counted with those behind it, wherever it falls (first, middle or last of a
// batch, alone at the end) and whatever reads it (a prepare, a select, the flush, the commit);
// the other statements run as sent, and the transaction goes on to its rollback.
TEST_F(PostgresTransactionTest, InsertsSentTogetherInATransactionFailAsEachAlone) {
  // The statements that reach the server, counted where they run: the rows of a batch go as one.
  Db->Run(
      "create table BATCHED (n integer, v text check (v <> 'bad'), w text); "
      "create sequence batched_statements; "
      "create function batched_count() returns trigger language plpgsql as $$ begin "
      "perform nextval('batched_statements'); return null; end $$; "
      "create trigger batched_count after insert on BATCHED for each statement "
      "execute function batched_count()");
  const auto insert = [](int n, const std::string& v) {
    return "insert into BATCHED (n, v, w) values (" + QuotedStr(std::to_string(n)) + ", " +
           QuotedStr(v) + ", " + QuotedStr("w" + std::to_string(n)) + ")";
  };
  constexpr int kRows = 40;
  constexpr int kUpdateAfter = 9;   // an update follows this row
  constexpr int kSelectAfter = 30;  // and a select this one
  const struct {
    int Bad;      // the refused row; -1 for none
    bool Commit;  // ended by the commit, else by a flush
    const char* Reason;
  } cases[] = {
      {-1, true, "all go through"},        {0, false, "the first row"},
      {16, false, "the first of a batch"}, {21, true, "inside a batch, then a commit"},
      {31, false, "the last of a batch"},  {35, true, "inside the last batch, then a commit"},
      {39, false, "alone at the end"},
  };
  for (const bool group : {true, false})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Reason) +
                   (group ? ", in a group" : ", in the caller's transaction"));
      Db->Run("delete from BATCHED; select setval('batched_statements', 1, false)");
      // A connection of its own, so that every shape is prepared afresh: a prepare reads the
      // writes on their way while a batch is being sent.
      std::unique_ptr<TDatabase> db = OpenDatabase(Db->Target());
      if (group) {
        db->BeginGroup();
      } else {
        db->Begin();
      }
      std::vector<std::string> sent;
      int handed = 0;  // statements handed over without an error
      const auto execute = [&](const std::string& sql) {
        db->Execute(sql);
        ++handed;
      };
      try {
        for (int n = 0; n < kRows; ++n) {
          sent.push_back(insert(n, n == c.Bad ? "bad" : "v" + std::to_string(n)));
          execute(sent.back());
          // Other statements between the inserts: the rows before them go first.
          if (n == kUpdateAfter) execute("update BATCHED set w = 'u' || w where n < 5");
          if (n == kSelectAfter) {
            std::unique_ptr<TDataSet> count = db->Open("select count(*) as n from BATCHED");
            EXPECT_EQ(count->FieldByName("n").AsString(), "31");
          }
        }
        if (c.Commit) {
          db->Commit();
        } else {
          db->Flush();
        }
        EXPECT_LT(c.Bad, 0) << "the refused row was not reported";
      } catch (const EDatabaseError& error) {
        ASSERT_GE(c.Bad, 0) << error.what();
        EXPECT_EQ(error.Statement(), sent[static_cast<size_t>(c.Bad)]);
        EXPECT_TRUE(Contains(error.what(), "batched_v_check")) << error.what();
        EXPECT_TRUE(error.Deferred());
        // Of the statements handed over, the refused one and those after it took no effect.
        const int place = c.Bad + (c.Bad > kUpdateAfter ? 1 : 0);
        EXPECT_EQ(error.Behind(), handed - place);
        // The refused row, not the batch, aborted the transaction: nothing runs in it any more
        // (a failed commit has rolled it back already).
        if (!c.Commit) {
          EXPECT_THROW(db->Open("select 1 as n"), EDatabaseError);
        }
      }
      if (c.Bad < 0) {
        EXPECT_EQ(Db->Query("select count(*), sum(n), min(w), max(v) from BATCHED"),
                  (TRows{{"40", "780", "uw0", "v9"}}));
        EXPECT_EQ(Db->Query("select v, w from BATCHED where n = 23"), (TRows{{"v23", "w23"}}));
        // Rows 0-9 up to the update, 10-25 a full batch, 26-30 up to the select, 31-39.
        EXPECT_EQ(Db->Query("select last_value from batched_statements"), (TRows{{"4"}}));
        continue;
      }
      db->Rollback();
      EXPECT_EQ(Db->Query("select count(*) from BATCHED"), (TRows{{"0"}}));
    }

  // A long group: the refused row is read when the writes in flight reach their bound, which
  // the last insert of a full batch meets; that insert is not one of those counted.
  for (const bool group : {true, false}) {
    SCOPED_TRACE(group ? "a long group" : "a long transaction of the caller's");
    if (group) {
      Database().BeginGroup();
    } else {
      Database().Begin();
    }
    int handed = 0;
    try {
      for (int n = 0; n < 2000; ++n) {
        Database().Execute(insert(n, n == 5 ? "bad" : "v"));
        ++handed;
      }
      Database().Flush();
      ADD_FAILURE() << "the refused row was not reported";
    } catch (const EDatabaseError& error) {
      EXPECT_EQ(error.Statement(), insert(5, "bad"));
      EXPECT_EQ(error.Behind(), handed - 5);
      EXPECT_LT(handed, 2000) << "read before the end";
    }
    Database().Rollback();
  }
}

// Inside a transaction a select goes out ahead of the inserts still waiting to be batched when
// it cannot see them; one that can (the table named, or a view over it) sends them first, and
// counts them. Each statement that writes gets a command id of its own: the distinct ones count
// the insert statements that reached the server.
TEST_F(PostgresTransactionTest, ASelectThatCannotSeeTheWaitingInsertsDoesNotCutTheirBatch) {
  Db->Run(
      "create table PASSED (n integer); create table OTHER_ROWS (n integer); "
      "insert into OTHER_ROWS values (1)");
  constexpr int kRows = 40;
  const struct {
    const char* View;  // over PASSED, for this case only
    const char* Select;
    bool SeesRows;
    const char* Statements;
    const char* Reason;
  } cases[] = {
      {"", "select count(*) as n from OTHER_ROWS", false, "3", "another table"},
      {"", "select count(*) as n from PASSED where n >= 0", true, "40", "the table itself"},
      {"create view PASSED_VIEW as select n from PASSED", "select count(*) as n from passed_view",
       true, "40", "a view over the table"},
  };
  for (const bool group : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Reason) + (group ? ", in a group" : ", in a transaction"));
      Db->Run("delete from PASSED; drop view if exists PASSED_VIEW");
      if (*c.View != '\0') Db->Run(c.View);
      std::unique_ptr<TDatabase> db = OpenDatabase(Db->Target());
      if (group) {
        db->BeginGroup();
      } else {
        db->Begin();
      }
      for (int n = 0; n < kRows; ++n) {
        db->Execute("insert into PASSED (n) values (" + QuotedStr(std::to_string(n)) + ")");
        EXPECT_EQ(db->Open(c.Select)->FieldByName("n").AsInteger(), c.SeesRows ? n + 1 : 1);
      }
      db->Commit();
      EXPECT_EQ(Db->Query("select count(*), count(distinct cmin::text) from PASSED"),
                (TRows{{"40", c.Statements}}));
    }
  }
}

// Inside a transaction of the caller's own nothing is sent apart, and saying so costs the
// transaction nothing: the caller then reads those selects behind its writes (ReadAhead), where
// a failed select is rolled back to its savepoint and a failed write is raised, naming it.
TEST_F(PostgresTransactionTest, InATransactionNothingIsSentApartAndReadAheadReadsBehindItsWrites) {
  Database().Begin();
  Database().Execute("insert into QZLDDA (DDA001) values ('IN')");
  std::unique_ptr<TDatabase::TPendingAnswers> pending =
      Database().SendAhead({"select count(*) as n from QZLDDA"});
  EXPECT_FALSE(pending->Sent());
  EXPECT_TRUE(pending->Take().empty());
  std::vector<std::unique_ptr<TDataSet>> answers =
      Database().ReadAhead({"select count(*) as n from QZLDDA", "select 1 as n from NOSUCH"});
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_TRUE(answers[0]);
  EXPECT_EQ(answers[0]->FieldByName("n").AsString(), "1") << "the insert on its way is seen";
  EXPECT_FALSE(answers[1]) << "a select that failed gives no answer";
  // The failed select took nothing of the transaction with it.
  Database().Execute("insert into QZLDDA (DDA001) values ('AFTER')");
  EXPECT_EQ(Database().Open("select count(*) as n from QZLDDA")->FieldByName("n").AsString(), "2");

  Database().Execute("update NOSUCH set a = '1'");
  try {
    Database().ReadAhead({"select count(*) as n from QZLDDA"});
    ADD_FAILURE() << "the failed update was not reported";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(error.Statement(), "update NOSUCH set a = '1'");
  }
  Database().Rollback();
  EXPECT_EQ(Db->Query("select count(*) from QZLDDA"), (TRows{{"0"}}));
}

// A pass inside a transaction of the caller's holds the tables it reads against other writers,
// so a connection apart reads them as the transaction does, unless the transaction wrote
// outside its passes: then nothing is sent apart until it ends (here the insert would be
// missed). A pass of its own is not inside one.
TEST_F(PostgresTransactionTest, APassInATransactionSendsApartUnlessTheTransactionWroteBesides) {
  struct TCase {
    const char* Name;
    std::string Opened;
    std::string Executed;
    bool Sent;
    std::string Isolation = "read committed";  // the session's default
  };
  const TCase cases[] = {
      {"nothing before the pass", "", "", true},
      {"a select before the pass", "select count(*) as n from QZLDEA", "", true},
      {"an insert before the pass", "", "insert into QZLDDA (DDA001) values ('IN')", false},
      // Its snapshot is taken at the select, before the pass's locks.
      {"a snapshot's isolation", "select count(*) as n from QZLDEA", "", false, "repeatable read"},
  };
  const TDatabase::TPassTables tables{{"QZLDDA"}, {"JSKKCA"}, {}};
  const std::vector<std::string> selects{"select count(*) as n from QZLDDA"};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Database().Execute("set default_transaction_isolation = " + QuotedStr(c.Isolation));
    Database().Begin();
    if (!c.Opened.empty()) Database().Open(c.Opened);
    if (!c.Executed.empty()) Database().Execute(c.Executed);
    for (int pass = 0; pass < 2; ++pass) {
      Database().BeginPass(tables);
      EXPECT_TRUE(Database().PassInTransaction());
      std::unique_ptr<TDatabase::TPendingAnswers> pending = Database().SendAhead(selects);
      EXPECT_EQ(pending->Sent(), c.Sent) << "pass " << pass;
      if (c.Sent) {
        std::vector<std::unique_ptr<TDataSet>> answers = pending->Take();
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_TRUE(answers[0]);
        EXPECT_EQ(answers[0]->FieldByName("n").AsString(), "0");
      }
      Database().Execute("insert into JSKKCA (KCA001) values ('43')");
      Database().EndPass();
    }
    EXPECT_FALSE(Database().SendAhead(selects)->Sent()) << "outside a pass";
    Database().Rollback();
  }
  Database().BeginPass(tables);
  EXPECT_FALSE(Database().PassInTransaction());
  EXPECT_TRUE(Database().SendAhead(selects)->Sent());
  Database().EndPass();
}

// A shape new to a connection is prepared behind the selects that bring it, in their round
// trip; one that does not prepare (a parameter of no type) leaves them their answers, the
// transaction going on, and runs as text from then on. Read on the transaction's connection
// and sent apart alike, twice: the second time with the shapes prepared or refused.
TEST_F(PostgresTransactionTest, NewShapesPrepareBehindTheSelectsReadAhead) {
  const std::vector<std::string> selects{"select 'x' as n", "select count(*) as n from QZLDDA",
                                         "select count(*) as n from QZLDEA where DEA001 = 'A'"};
  const auto expectAnswers = [](std::vector<std::unique_ptr<TDataSet>> answers,
                                const char* expectedCount) {
    ASSERT_EQ(answers.size(), 3u);
    for (const auto& answer : answers) ASSERT_TRUE(answer);
    EXPECT_EQ(answers[0]->FieldByName("n").AsString(), "x");
    EXPECT_EQ(answers[1]->FieldByName("n").AsString(), expectedCount);
    EXPECT_EQ(answers[2]->FieldByName("n").AsString(), "0");
  };
  Database().Begin();
  Database().Execute("insert into QZLDDA (DDA001) values ('IN')");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("read behind the writes, round " + std::to_string(round));
    expectAnswers(Database().ReadAhead(selects), "1");
  }
  Database().Execute("insert into QZLDDA (DDA001) values ('AFTER')");
  EXPECT_EQ(Database().Open("select count(*) as n from QZLDDA")->FieldByName("n").AsString(), "2");
  Database().Rollback();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("sent apart, round " + std::to_string(round));
    std::unique_ptr<TDatabase::TPendingAnswers> pending = Database().SendAhead(selects);
    ASSERT_TRUE(pending->Sent());
    expectAnswers(pending->Take(), "0");
  }
}

}  // namespace
