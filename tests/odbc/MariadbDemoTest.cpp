// The whole job through ODBC on MariaDB against SQLite: erphost builds the demo company on each,
// a header's remark is made hostile on both (a backslash, quotes, a trailing blank, a four-byte
// character), and the re-posted ledgers must agree row by row; check finds MariaDB's right.
// Companies of other seeds and sizes agree as well.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/demo/TDemoCompany.h"
#include "host/QuotedStr.h"
#include "host/TLedgerSlot.h"
#include "tests/odbc/TMariadbDatabase.h"
#include "tests/support/ShellRun.h"
#include "tests/support/TTestDatabase.h"

namespace {

constexpr const char* kLines = "500";
const std::string kHostile = "a\\b'c\\' \"d\" \xF0\x9F\x93\xA6 ";

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TShellRun Erphost(const std::string& arguments) {
  return ShellRun(std::string(VARNEX_ERPHOST) + " " + arguments);
}

// A number is compared as one: SQLite keeps a quantity as REAL, MariaDB as double, and each
// writes 8 its own way ("8.0", "8").
bool SameValueText(const std::string& a, const std::string& b) {
  if (a == b) return true;
  char* endA = nullptr;
  char* endB = nullptr;
  const double x = std::strtod(a.c_str(), &endA);
  const double y = std::strtod(b.c_str(), &endB);
  return !a.empty() && !b.empty() && *endA == '\0' && *endB == '\0' && x == y;
}

// The ledgers' differences, at most ten of them named, as failures.
void ExpectSameLedger(const TRows& actual, const TRows& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  int differences = 0;
  for (size_t r = 0; r < expected.size() && differences < 10; ++r) {
    for (int c = 0; c < LedgerSlotCount; ++c) {
      if (SameValueText(actual[r][c], expected[r][c])) continue;
      ++differences;
      ADD_FAILURE() << "row " << r << " (" << expected[r][0] << " " << expected[r][1] << " "
                    << expected[r][2] << ") " << LedgerColumn(static_cast<TLedgerSlot>(c))
                    << ": SQLite '" << expected[r][c] << "', MariaDB '" << actual[r][c] << "'";
    }
  }
}

const std::string kLedgerOrder =
    " from JSKKCA order by KCA001, KCA002, KCA003, KCA043, KCA026, KCA027, KCA028";

TRows Reposted(const std::string& target) {
  const std::string db = ShellQuoted(target);
  const TShellRun init = Erphost("init --db " + db + " --demo --lines " + kLines);
  EXPECT_EQ(init.Status, 0) << init.Output;
  {
    std::unique_ptr<TDatabase> open = OpenDatabase(target, TOpenMode::MustExist);
    open->Execute("update JSKKAA set KAA010 = " + QuotedStr(kHostile) +
                  " where KAA001 = (select min(KAA001) from JSKKAA where KAA003 >= " +
                  QuotedStr(TDemoCompany::kFrom) + ")");
  }
  const TShellRun repost = Erphost("repost --quiet --db " + db + " --from " + TDemoCompany::kFrom +
                                   " --to " + TDemoCompany::kTo + " --user odbc-demo");
  EXPECT_EQ(repost.Status, 0) << repost.Output;
  std::unique_ptr<TDatabase> open = OpenDatabase(target, TOpenMode::MustExist);
  return TMariadbDatabase::QueryOn(
      *open, "select " + LedgerColumnList() +
                 " from JSKKCA order by KCA001, KCA002, KCA003, KCA043, KCA026, KCA027, KCA028");
}

TEST(MariadbDemoTest, TheLedgerIsSQLitesRowForRowAndCheckFindsItRight) {
  SKIP_WITHOUT_MARIADB();
  TMariadbDatabase mariadb;
  const std::string sqlite =
      testing::TempDir() + "varnex-odbc-demo-" + std::to_string(getpid()) + ".sqlite";
  std::filesystem::remove(sqlite);
  const TRows expected = Reposted(sqlite);
  std::filesystem::remove(sqlite);
  const TRows actual = Reposted(mariadb.Target());
  ExpectSameLedger(actual, expected);
  size_t hostile = 0;
  for (const auto& row : actual)
    hostile += row[FKCA025] == kHostile && row[FKCA901] == "odbc-demo" ? 1 : 0;
  EXPECT_GT(hostile, 0u) << "no re-posted row carries the hostile remark byte for byte";
  const TShellRun check =
      Erphost("check --db " + ShellQuoted(mariadb.Target()) + " --from " + TDemoCompany::kFrom +
              " --to " + TDemoCompany::kTo + " --user odbc-demo");
  EXPECT_EQ(check.Status, 0) << check.Output;
  EXPECT_NE(check.Output.find("the ledger is right"), std::string::npos) << check.Output;
}

// Companies of other seeds and sizes, written by the same generator on both: each re-posted on
// MariaDB gives SQLite's ledger, by default and all or nothing.
TEST(MariadbDemoTest, RandomCompaniesGiveSQLitesLedgerRowForRow) {
  SKIP_WITHOUT_MARIADB();
  const struct {
    int Lines;
    uint64_t Seed;
    bool Atomic;
  } cases[] = {{40, 1, false}, {150, 7, true}, {400, 20270101, false}, {90, 424242, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Lines) + " lines of seed " + std::to_string(c.Seed) +
                 (c.Atomic ? ", all or nothing" : ""));
    TRows ledgers[2];
    int i = 0;
    for (const TBackend backend : {TBackend::Sqlite, TBackend::Mariadb}) {
      TTestDatabase database(backend);
      TDemoCompany(c.Lines, c.Seed).Write(database.Database());
      const TShellRun repost =
          Erphost("repost --quiet --db " + ShellQuoted(database.Target()) + " --from " +
                  TDemoCompany::kFrom + " --to " + TDemoCompany::kTo + " --user odbc-demo" +
                  (c.Atomic ? " --atomic" : ""));
      ASSERT_EQ(repost.Status, 0) << repost.Output;
      ledgers[i++] = database.Query("select " + LedgerColumnList() + kLedgerOrder);
    }
    ASSERT_FALSE(ledgers[0].empty());
    ExpectSameLedger(ledgers[1], ledgers[0]);
  }
}

}  // namespace
