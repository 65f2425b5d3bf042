// The whole job on both databases: erphost builds the demo company and re-posts it on SQLite
// and on PostgreSQL, and the two rebuilt ledgers must agree row by row, value by value.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/TDemoCompany.h"
#include "host/TLedgerSlot.h"
#include "tests/support/TTestDatabase.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

constexpr const char* kDemoLines = "500";
constexpr const char* kUser = "demo-check";

struct TRun {
  int Status = -1;
  std::string Output;
};

// erphost with its output; the target is quoted, a URI holds '?' and '&'.
TRun Erphost(const std::string& arguments) {
  std::string command = std::string(VARNEX_ERPHOST) + " " + arguments + " 2>&1";
  TRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    run.Output.append(buffer.data(), n);
  int status = pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

TRows RebuiltLedger(TTestDatabase& db) {
  const std::string target = Quoted(db.Target());
  TRun init = Erphost("init --db " + target + " --demo --lines " + kDemoLines);
  EXPECT_EQ(init.Status, 0) << init.Output;
  TRun repost = Erphost("repost --quiet --db " + target + " --from " + TDemoCompany::kFrom +
                        " --to " + TDemoCompany::kTo + " --user " + kUser);
  EXPECT_EQ(repost.Status, 0) << repost.Output;
  return db.Query("select " + LedgerColumnList() +
                  " from JSKKCA order by KCA001, KCA002, KCA003, KCA043, KCA026, KCA027, KCA028");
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
  ASSERT_EQ(actual.size(), expected.size());
  int differences = 0;
  for (size_t r = 0; r < expected.size() && differences < 10; ++r) {
    for (int c = 0; c < LedgerSlotCount; ++c) {
      if (actual[r][c] == expected[r][c]) continue;
      ++differences;
      ADD_FAILURE() << "row " << r << " (" << expected[r][0] << " " << expected[r][1] << " "
                    << expected[r][2] << ") " << LedgerColumn(static_cast<TLedgerSlot>(c))
                    << ": SQLite '" << expected[r][c] << "', PostgreSQL '" << actual[r][c] << "'";
    }
  }
}

}  // namespace
