// The passes with the session's read cache give the ledger they give without it.
#include <algorithm>
#include <cstring>
#include <set>

#include "tests/engine/TEngineTest.h"

namespace {

class ReadCacheRunTest : public TEngineTest {
 protected:
  std::vector<TStoredRow> RunAllPasses() {
    FModule->RepostLoanOut();
    FModule->RepostLoanReturn();
    FModule->RepostSalesFromLoan();
    FSession->DropReadCache();
    FSession->Database().Flush();  // as the host does where a run ends
    std::vector<TStoredRow> rows = FDatabase->Query("select * from JSKKCA");
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

// The return and sales passes read the loan-out rows this run has just written: those reads
// must reach the database (on a server, read ahead of their turn in a batch), while the master
// data is answered from memory.
TEST_P(ReadCacheRunTest, LedgerIsTheSameWithAndWithoutTheCache) {
  Load("engine-cost.sql");
  LoadFebruaryDocuments();
  std::vector<std::string> traced;
  FSession->SetTrace([&](const std::string& sql) { traced.push_back(sql); });

  FSession->SetReadCache(true);
  const std::vector<TStoredRow> cached = RunAllPasses();
  FSession->SetReadCache(false);
  const std::vector<TStoredRow> direct = RunAllPasses();

  EXPECT_EQ(cached, direct);
  EXPECT_GT(std::count_if(direct.begin(), direct.end(),
                          [](const TStoredRow& row) { return row.at(0) == "44"; }),
            0);
  int fromMemory = 0;
  std::set<std::string> readAhead;
  for (const std::string& sql : traced) {
    if (sql.ends_with(TkqDECoder::kReadAheadMark)) {
      readAhead.insert(sql.substr(0, sql.size() - std::strlen(TkqDECoder::kReadAheadMark)));
      continue;
    }
    if (!sql.ends_with(TkqDECoder::kFromMemoryMark)) continue;
    ++fromMemory;
    if (sql.find("JSKKCA") != std::string::npos) {
      EXPECT_TRUE(
          readAhead.contains(sql.substr(0, sql.size() - std::strlen(TkqDECoder::kFromMemoryMark))))
          << sql;
    }
  }
  EXPECT_GT(fromMemory, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadCacheRunTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
