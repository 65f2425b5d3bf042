// The passes with the session's read cache give the ledger they give without it.
#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "tests/engine/TEngineTest.h"
#include "tests/support/ReadAheadTrace.h"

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
  struct TRuns {
    std::vector<TStoredRow> KeySets, SingleSelects, Direct;
    // The statements of the runs with the cache.
    std::vector<std::string> KeySetsTraced, SingleSelectsTraced;
  };
  // The ledger the passes leave with the read cache reading ahead by key sets, by one select per
  // key, and without the cache.
  TRuns RunWithAndWithoutTheCache() {
    TRuns runs;
    std::vector<std::string>* traced = &runs.KeySetsTraced;
    FSession->SetTrace([&traced](const std::string& sql) { traced->push_back(sql); });
    FSession->SetReadCache(true);
    runs.KeySets = RunAllPasses();
    traced = &runs.SingleSelectsTraced;
    FSession->SetKeySetReads(false);
    runs.SingleSelects = RunAllPasses();
    FSession->SetKeySetReads(true);
    FSession->SetTrace({});
    FSession->SetReadCache(false);
    runs.Direct = RunAllPasses();
    return runs;
  }
};

std::string WithoutMark(const std::string& sql, const char* mark) {
  return sql.substr(0, sql.size() - std::strlen(mark));
}

// The return and sales passes read the loan-out rows this run has just written: those reads
// must reach the database (on a server, read ahead of their turn in a batch), while the master
// data is answered from memory.
TEST_P(ReadCacheRunTest, LedgerIsTheSameWithAndWithoutTheCache) {
  Load("engine-cost.sql");
  LoadFebruaryDocuments();
  const TRuns runs = RunWithAndWithoutTheCache();

  EXPECT_EQ(runs.KeySets, runs.Direct);
  EXPECT_EQ(runs.SingleSelects, runs.Direct);
  EXPECT_GT(std::count_if(runs.Direct.begin(), runs.Direct.end(),
                          [](const TStoredRow& row) { return row.at(0) == "44"; }),
            0);
  for (const std::vector<std::string>* traced : {&runs.KeySetsTraced, &runs.SingleSelectsTraced}) {
    int fromMemory = 0;
    std::vector<std::string> readAhead;
    for (const std::string& sql : *traced) {
      if (sql.ends_with(TkqDECoder::kReadAheadMark)) {
        readAhead.push_back(WithoutMark(sql, TkqDECoder::kReadAheadMark));
        continue;
      }
      if (!sql.ends_with(TkqDECoder::kFromMemoryMark)) continue;
      ++fromMemory;
      if (sql.find("JSKKCA") != std::string::npos) {
        const std::string lookup = WithoutMark(sql, TkqDECoder::kFromMemoryMark);
        if (traced == &runs.SingleSelectsTraced) {
          EXPECT_NE(std::find(readAhead.begin(), readAhead.end(), lookup), readAhead.end()) << sql;
        } else {
          EXPECT_TRUE(ReadAheadBy(lookup, readAhead)) << sql;
        }
      }
    }
    EXPECT_GT(fromMemory, 0);
  }
}

// Return lines that take their cost from return rows of the same pass: their lookups are read
// ahead (on a server) before the rows they must see are written. A held answer must go with the
// insert that changes it, also where the ledger's number column is of a collation that calls
// "lr1" and "LR1" equal, so only the kind and the line tell the rows apart.
TEST_P(ReadCacheRunTest, LookupsOfRowsThePassWritesSeeThemWhenReadAhead) {
  Load("engine-cost.sql");
  LoadFebruaryDocuments();
  FDatabase->Run(
      "insert into JSKKBA (KBA001, KBA002, KBA003, KBA004, KBA005, KBA006, KBA007, KBA008) "
      "values ('LR8', 'R08', '20260220', '', '', '', '', '')");
  for (const char* source : {"LR1", "lr1"}) {
    const std::string line = source[0] == 'L' ? "001" : "002";
    FDatabase->Run(
        "insert into JSKKBB (KBB001, KBB002, KBB003, KBB005, KBB006, KBB007, KBB008, KBB009, "
        "KBB010, KBB011, KBB023) values ('LR8', '" +
        line + "', 'I1', 'PCS', 'W1', 1, '44', '" + source + "', '001', 'T', '')");
  }
  const bool server = ReadsAhead(GetParam());
  if (GetParam() == TBackend::Postgres) {
    FDatabase->Run(
        "create collation varnex_case_blind (provider = icu, locale = 'und-u-ks-level2', "
        "deterministic = false)");
    FDatabase->Run("alter table JSKKCA alter column KCA002 type text collate varnex_case_blind");
  }
  if (GetParam() == TBackend::Mariadb)
    FDatabase->Run("alter table JSKKCA modify KCA002 varchar(255) collate utf8mb4_unicode_ci");
  const TRuns runs = RunWithAndWithoutTheCache();
  EXPECT_EQ(runs.KeySets, runs.Direct);
  EXPECT_EQ(runs.SingleSelects, runs.Direct);
  // The 44 row of LR1 line 001 was found: exactly, and on the server also through the
  // collation (LR1 line 002 returns a line that has no ledger row).
  const std::string cost = LedgerRow("44", "LR1", "001").at(FKCA019);
  const std::string none = LedgerRow("44", "LR1", "002").at(FKCA019);
  ASSERT_NE(cost, none);
  EXPECT_EQ(LedgerRow("44", "LR8", "001").at(FKCA019), cost);
  EXPECT_EQ(LedgerRow("44", "LR8", "002").at(FKCA019), server ? cost : none);
  if (server) {
    const std::string lookup =
        "select KCA018,KCA019 from JSKKCA where (KCA001='44') and (KCA002='LR1') and "
        "(KCA003='001')";
    for (const std::vector<std::string>* traced :
         {&runs.KeySetsTraced, &runs.SingleSelectsTraced}) {
      std::vector<std::string> readAhead;
      for (const std::string& sql : *traced)
        if (sql.ends_with(TkqDECoder::kReadAheadMark))
          readAhead.push_back(WithoutMark(sql, TkqDECoder::kReadAheadMark));
      EXPECT_TRUE(ReadAheadBy(lookup, readAhead));
    }
  }
}

// Keys that the server matches otherwise than by their bytes, keys of no row and of two: read
// one by one, by key sets or without the cache, the ledger is the same. On the server an item
// code is case-blind and a warehouse code char(n); everywhere a return line has no source
// (NULL keys), an item and a conversion have two rows each.
TEST_P(ReadCacheRunTest, LedgerIsTheSameWhateverTheKeysCompareBy) {
  Load("engine-cost.sql");
  LoadFebruaryDocuments();
  const bool server = ReadsAhead(GetParam());
  if (GetParam() == TBackend::Postgres) {
    FDatabase->Run(
        "create collation varnex_case_blind (provider = icu, locale = 'und-u-ks-level2', "
        "deterministic = false)");
    FDatabase->Run("alter table QZLDEA alter column DEA001 type text collate varnex_case_blind");
    FDatabase->Run("alter table QZLDDA alter column DDA001 type char(6)");
  }
  // MariaDB's usual collations: one that folds case and pads, one that only pads.
  if (GetParam() == TBackend::Mariadb) {
    FDatabase->Run("alter table QZLDEA modify DEA001 varchar(255) collate utf8mb4_unicode_ci");
    FDatabase->Run("alter table QZLDDA modify DDA001 varchar(255) collate utf8mb4_bin");
  }
  FDatabase->Run(
      "insert into QZLDEC (DEC001, DEC002, DEC003, DEC004) values ('U1', 'DOZ', 12, 1);"
      "insert into JSKLQA (LQA001, LQA002, LQA003) values ('I1', '20260201', 4);"
      "insert into JSKLQA (LQA001, LQA002, LQA003) values ('I1', '20260201', 4);"
      "insert into JSKKAA (KAA001, KAA002, KAA003, KAA004, KAA005, KAA006, KAA007, KAA008, "
      "KAA009, KAA010) values ('LK1', 'C01', '20260207', 'D01', '', '', '', 'RMB', 1, '');"
      "insert into JSKKBA (KBA001, KBA002, KBA003, KBA004, KBA005, KBA006, KBA007, KBA008) "
      "values ('LK8', 'R08', '20260221', '', '', '', '', '')");
  const char* lines[][4] = {{"001", "i1", "W1", "DOZ"},
                            {"002", "I1", "W1  ", "PCS"},
                            {"003", "U1", "w1", "DOZ"},
                            {"004", "u1", "W1 ", "EA"},
                            {"005", "I1 ", "W0", "PCS"}};
  for (const auto& line : lines) {
    FDatabase->Run(
        "insert into JSKKAB (KAB001, KAB002, KAB003, KAB005, KAB006, KAB007, KAB008, KAB009, "
        "KAB010, KAB017, KAB018, KAB019, KAB023, KAB035) values ('LK1', '" +
        std::string(line[0]) + "', '" + line[1] + "', '" + line[3] + "', '" + line[2] +
        "', 2, 10, 20, 20, '', '', '', 'T', null)");
    FDatabase->Run(
        "insert into JSKKBB (KBB001, KBB002, KBB003, KBB005, KBB006, KBB007, KBB008, KBB009, "
        "KBB010, KBB011, KBB023) values ('LK8', '" +
        std::string(line[0]) + "', '" + line[1] + "', '" + line[3] + "', '" + line[2] + "', 1, " +
        (line[0][2] == '5' ? "null, null, null" : "'43', 'LK1', '" + std::string(line[0]) + "'") +
        ", 'T', '')");
  }
  const TRuns runs = RunWithAndWithoutTheCache();
  EXPECT_EQ(runs.KeySets, runs.Direct);
  EXPECT_EQ(runs.SingleSelects, runs.Direct);
  if (server) {
    // The case-blind item found its master row, the padded warehouse its own.
    EXPECT_EQ(LedgerRow("43", "LK1", "001").at(FKCA017), "PCS");
    EXPECT_EQ(LedgerRow("43", "LK1", "002").at(FKCA008), "1");
    EXPECT_TRUE(std::any_of(
        runs.KeySetsTraced.begin(), runs.KeySetsTraced.end(), [](const std::string& sql) {
          return (sql.find("from QZLDDA where DDA001=k.key0::") != std::string::npos ||
                  sql.find(" k, QZLDDA where DDA001=elt(k.varnex_set, ") != std::string::npos) &&
                 sql.ends_with(TkqDECoder::kReadAheadMark);
        }));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadCacheRunTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
