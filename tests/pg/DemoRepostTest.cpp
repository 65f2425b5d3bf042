// The whole job on both databases: erphost builds the demo company and re-posts it on SQLite
// and on PostgreSQL, and the two rebuilt ledgers must agree row by row, value by value; a write
// that fails on the server, its result read only later, still stops the run at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/demo/TDemoCompany.h"
#include "host/TLedgerSlot.h"
#include "tests/support/ShellRun.h"
#include "tests/support/TTestDatabase.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

constexpr const char* kDemoLines = "500";
constexpr const char* kUser = "demo-check";

// erphost with its output; the target is quoted, a URI holds '?' and '&'.
TShellRun Erphost(const std::string& arguments) {
  return ShellRun(std::string(VARNEX_ERPHOST) + " " + arguments);
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

TRows RebuiltLedger(TTestDatabase& db) {
  const std::string target = Quoted(db.Target());
  TShellRun init = Erphost("init --db " + target + " --demo --lines " + kDemoLines);
  EXPECT_EQ(init.Status, 0) << init.Output;
  // The demo is analysed as it is written: a never analysed table has reltuples -1.
  if (db.Backend() == TBackend::Postgres) {
    EXPECT_EQ(db.Query("select relname from pg_class where relkind = 'r' and relnamespace = "
                       "current_schema()::regnamespace and reltuples < 0"),
              TRows{});
  }
  TShellRun repost = Erphost("repost --quiet --db " + target + " --from " + TDemoCompany::kFrom +
                             " --to " + TDemoCompany::kTo + " --user " + kUser);
  EXPECT_EQ(repost.Status, 0) << repost.Output;
  return db.Query("select " + LedgerColumnList() +
                  " from JSKKCA order by KCA001, KCA002, KCA003, KCA043, KCA026, KCA027, KCA028");
}

// The ledgers' differences, at most ten of them named, as failures.
void ExpectSameLedger(const TRows& actual, const TRows& expected, const char* expectedBy,
                      const char* actualBy) {
  ASSERT_EQ(actual.size(), expected.size());
  int differences = 0;
  for (size_t r = 0; r < expected.size() && differences < 10; ++r) {
    for (int c = 0; c < LedgerSlotCount; ++c) {
      if (actual[r][c] == expected[r][c]) continue;
      ++differences;
      ADD_FAILURE() << "row " << r << " (" << expected[r][0] << " " << expected[r][1] << " "
                    << expected[r][2] << ") " << LedgerColumn(static_cast<TLedgerSlot>(c)) << ": "
                    << expectedBy << " '" << expected[r][c] << "', " << actualBy << " '"
                    << actual[r][c] << "'";
    }
  }
}

TEST(DemoRepostTest, BothDatabasesRebuildTheSameLedger) {
  if (std::getenv("VARNEX_TEST_PG_URI") == nullptr) GTEST_SKIP() << "VARNEX_TEST_PG_URI is not set";
  TTestDatabase sqlite(TBackend::Sqlite);
  TTestDatabase postgres(TBackend::Postgres);
  TRows expected = RebuiltLedger(sqlite);
  TRows actual = RebuiltLedger(postgres);

  size_t reposted = 0;
  for (const auto& row : expected) reposted += row[FKCA901] == kUser ? 1 : 0;
  EXPECT_GT(reposted, 500u) << "the re-post wrote too little to compare";
  ExpectSameLedger(actual, expected, "SQLite", "PostgreSQL");
}

// The server refuses the 200th ledger row. The result of an insert is read only with the next
// statement, yet the run must fail with that insert's own cause, and no later write may reach
// the server: the trigger counts every insert that arrives, refused or not, and only those of
// the refused insert's group that came before it may arrive again (applied once more after
// the group was rolled back).
TEST(DemoRepostTest, ARefusedWriteFailsTheRunWithItsCauseBeforeAnyLaterWrite) {
  if (std::getenv("VARNEX_TEST_PG_URI") == nullptr) GTEST_SKIP() << "VARNEX_TEST_PG_URI is not set";
  TTestDatabase db(TBackend::Postgres);
  const std::string target = Quoted(db.Target());
  TShellRun init = Erphost("init --db " + target + " --demo --lines " + kDemoLines);
  ASSERT_EQ(init.Status, 0) << init.Output;
  db.Run(
      "create sequence varnex_arrived;\n"
      "create function varnex_refuse() returns trigger language plpgsql as $$ begin "
      "if nextval('varnex_arrived') = 200 then raise exception 'ledger row % refused', "
      "NEW.KCA002; end if; return NEW; end $$;\n"
      "create trigger varnex_refuse before insert on JSKKCA for each row "
      "execute function varnex_refuse();\n");
  // Of this process alone: test runs of other build trees share the temporary folder.
  const std::string trace =
      testing::TempDir() + "varnex-refused-trace-" + std::to_string(getpid()) + ".sql";
  TShellRun repost = Erphost("repost --quiet --db " + target + " --from " + TDemoCompany::kFrom +
                             " --to " + TDemoCompany::kTo + " --user refused --trace-sql " + trace);
  EXPECT_EQ(repost.Status, 1) << repost.Output;
  EXPECT_NE(repost.Output.find("refused"), std::string::npos) << repost.Output;
  EXPECT_EQ(db.Query("select count(*) from JSKKCA where KCA901 = 'refused'"), (TRows{{"199"}}));
  EXPECT_EQ(db.Query("select last_value between 200 and 399 from varnex_arrived"), (TRows{{"t"}}));

  // The cause names the 200th insert the job issued, not a statement after it.
  std::ifstream traced(trace);
  std::string line;
  std::string refused;
  for (int inserts = 0; inserts < 200 && std::getline(traced, line);) {
    if (line.rfind("insert into JSKKCA", 0) == 0 && ++inserts == 200) refused = line;
  }
  std::remove(trace.c_str());
  ASSERT_FALSE(refused.empty()) << "fewer than 200 inserts traced";
  EXPECT_NE(repost.Output.find("statement: " + refused), std::string::npos)
      << repost.Output << "\nexpected the statement: " << refused;
}

// Inside one transaction (an all-or-nothing re-post, and the private copy of check and of
// repair) the ledger's inserts go out in batches too. The server refuses one document's rows,
// in the middle of a batch: the run fails naming the refused row's own insert, the first the
// job issued for that document, and the ledger is left as it was.
TEST(DemoRepostTest, ARowRefusedInsideATransactionIsNamedAndNothingIsKept) {
  if (std::getenv("VARNEX_TEST_PG_URI") == nullptr) GTEST_SKIP() << "VARNEX_TEST_PG_URI is not set";
  TTestDatabase db(TBackend::Postgres);
  const std::string target = Quoted(db.Target());
  TShellRun init = Erphost("init --db " + target + " --demo --lines " + kDemoLines);
  ASSERT_EQ(init.Status, 0) << init.Output;
  const TRows refused =
      db.Query("select KCA002 from JSKKCA where KCA001 = '43' and KCA005 >= '" +
               std::string(TDemoCompany::kFrom) + "' order by KCA002 offset 100 limit 1");
  ASSERT_EQ(refused.size(), 1u);
  const std::string document = refused[0][0];
  // The ledger lacks the document's rows, so repair has them to add; existing rows stay valid.
  db.Run(
      "create domain varnex_document as text; "
      "alter table JSKKCA alter column KCA002 type varnex_document; "
      "delete from JSKKCA where KCA002 = '" +
      document +
      "'; "
      "alter domain varnex_document add constraint varnex_refused check (value <> '" +
      document + "') not valid");
  const std::string ledger =
      "select " + LedgerColumnList() + " from JSKKCA order by " + LedgerColumnList();
  const TRows before = db.Query(ledger);
  for (const char* command : {"repost --atomic", "check", "repair"}) {
    SCOPED_TRACE(command);
    const std::string trace =
        testing::TempDir() + "varnex-refused-in-transaction-" + std::to_string(getpid()) + ".sql";
    TShellRun run =
        Erphost(std::string(command) + " --quiet --db " + target + " --from " +
                TDemoCompany::kFrom + " --to " + TDemoCompany::kTo + " --trace-sql " + trace);
    EXPECT_EQ(run.Status, 1) << run.Output;
    EXPECT_NE(run.Output.find("varnex_refused"), std::string::npos) << run.Output;
    std::ifstream traced(trace);
    std::string first;
    for (std::string line; first.empty() && std::getline(traced, line);) {
      if (line.rfind("insert into JSKKCA", 0) == 0 &&
          line.find("'" + document + "'") != std::string::npos)
        first = line;
    }
    std::remove(trace.c_str());
    ASSERT_FALSE(first.empty()) << "no insert of " << document << " traced";
    EXPECT_NE(run.Output.find("statement: " + first + "\n"), std::string::npos)
        << run.Output << "\nexpected the statement: " << first;
    EXPECT_EQ(db.Query(ledger), before);
  }
}

// An all-or-nothing run reads the loan-out rows its first pass wrote, not yet committed, for
// the costs of the passes after it; the committed rows say other costs. Read on a connection
// apart from the transaction, those passes would take the committed costs.
TEST(DemoRepostTest, AnAllOrNothingRunReadsTheLedgerRowsItsEarlierPassesWrote) {
  if (std::getenv("VARNEX_TEST_PG_URI") == nullptr) GTEST_SKIP() << "VARNEX_TEST_PG_URI is not set";
  TTestDatabase db(TBackend::Postgres);
  const TRows expected = RebuiltLedger(db);
  const TRows dependent =
      db.Query("select count(*) from JSKKCA where KCA001 in ('44', '33') and KCA901 = '" +
               std::string(kUser) + "'");
  ASSERT_EQ(dependent.size(), 1u);
  ASSERT_GT(std::stoi(dependent[0][0]), 50) << "too few rows read the loan-out rows' costs";
  // Only the rows the loan-out pass writes again: those of the range.
  db.Run(
      "update JSKKCA set KCA019 = (KCA019::numeric + 1000)::text where KCA001 = '43' and "
      "KCA005 >= '" +
      std::string(TDemoCompany::kFrom) + "' and KCA005 <= '" + TDemoCompany::kTo + "'");
  TShellRun repost =
      Erphost("repost --quiet --atomic --db " + Quoted(db.Target()) + " --from " +
              TDemoCompany::kFrom + " --to " + TDemoCompany::kTo + " --user " + kUser);
  ASSERT_EQ(repost.Status, 0) << repost.Output;
  const TRows actual =
      db.Query("select " + LedgerColumnList() +
               " from JSKKCA order by KCA001, KCA002, KCA003, KCA043, KCA026, KCA027, KCA028");
  ExpectSameLedger(actual, expected, "by the default run", "by --atomic");
}

// With the read cache off every lookup goes to the server, yet the ledger's inserts still go
// out in batches: the loan-out pass's lookups read other tables than the ledger, so they pass
// the inserts waiting. In one transaction, so that no commit cuts a batch short; each statement
// that writes has a command id of its own there.
TEST(DemoRepostTest, WithTheReadCacheOffInsertsStillGoInBatches) {
  if (std::getenv("VARNEX_TEST_PG_URI") == nullptr) GTEST_SKIP() << "VARNEX_TEST_PG_URI is not set";
  TTestDatabase db(TBackend::Postgres);
  const std::string target = Quoted(db.Target());
  TShellRun init = Erphost("init --db " + target + " --demo --lines " + kDemoLines);
  ASSERT_EQ(init.Status, 0) << init.Output;
  TShellRun repost =
      Erphost("repost --quiet --atomic --no-read-cache --db " + target + " --from " +
              TDemoCompany::kFrom + " --to " + TDemoCompany::kTo + " --user uncached");
  ASSERT_EQ(repost.Status, 0) << repost.Output;
  const TRows counted = db.Query(
      "select count(*), count(distinct cmin::text) from JSKKCA where KCA901 = 'uncached' and "
      "KCA001 = '43'");
  ASSERT_EQ(counted.size(), 1u);
  const int rows = std::stoi(counted[0][0]);
  const int statements = std::stoi(counted[0][1]);
  EXPECT_GT(rows, 100) << "the re-post wrote too little to count";
  EXPECT_LE(statements * 8, rows) << rows << " rows in " << statements << " statements";
}

}  // namespace
