// Many keys of one lookup read in one select on MariaDB: each key gets the rows, in the order,
// that its own statement gets from the server, whatever its value holds and whichever collation
// its column compares in; and the columns said to compare bytes are those that do.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/QuotedStr.h"
#include "host/db/TCachedResultSet.h"
#include "host/db/TKeySetRead.h"
#include "host/db/TQueryTemplate.h"
#include "platform/TDataSet.h"
#include "tests/odbc/TMariadbDatabase.h"

namespace {

// Exact keys beside a padding, case-folding one, and a dated one read newest first.
constexpr TQueryTemplate kDatedLookup{
    .Table = "T",
    .Keys = {{{"K", "="}, {"F", "="}, {"D", "<="}}},
    .KeyCount = 3,
    .Selected = "V,D",
    .Order = "D DESC",
    .Pieces = {"select V,D from T where K=", " and F=", " and D<=", " order by D DESC"}};
// Two tables, no order.
constexpr TQueryTemplate kJoinedLookup{.Table = "T,U",
                                       .Keys = {{{"K", "="}}},
                                       .KeyCount = 1,
                                       .Selected = "V,W",
                                       .Pieces = {"select V,W from T,U where (K=UK) and (K=", ")"}};
static_assert(kDatedLookup.WellFormed() && kJoinedLookup.WellFormed());

TRows RowsOf(const TKeptRows& rows) {
  TRows all;
  const size_t width = rows.Names.size();
  for (size_t row = 0; row < rows.RowCount(); ++row) {
    all.emplace_back();
    for (size_t i = 0; i < width; ++i)
      all.back().push_back(rows.Nulls[row * width + i] ? "<null>" : rows.Cells[row * width + i]);
  }
  return all;
}

class MariadbKeySetTest : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_MARIADB();
    FDb = std::make_unique<TMariadbDatabase>();
    TDatabase& db = FDb->Database();
    db.Execute(
        "create table T (K varchar(40) collate utf8mb4_nopad_bin, F varchar(40) collate "
        "utf8mb4_general_ci, D integer, V varchar(40) collate utf8mb4_nopad_bin)");
    db.Execute("create table U (UK varchar(40) collate utf8mb4_nopad_bin, W varchar(40))");
    for (const std::string& key : FKeys) {
      for (const int date : {1, 5, 9})
        db.Execute("insert into T values (" + QuotedStr(key) + ", 'Mixed', " +
                   std::to_string(date) + ", " + QuotedStr(key + std::to_string(date)) + ")");
      db.Execute("insert into U values (" + QuotedStr(key) + ", " + QuotedStr(key + "u") + ")");
    }
    // A key with two rows of the other table.
    db.Execute("insert into U values ('it''s', 'second')");
  }

  // The rows of every key read as one set, against each key's own statement.
  void ExpectSameAsOwn(const TQueryTemplate& lookup, const std::vector<TLookupKey>& keys) {
    TDatabase& db = FDb->Database();
    ASSERT_NE(db.Dialect().KeySetJoin, nullptr);
    std::vector<const TLookupKey*> pointers;
    for (const TLookupKey& key : keys) pointers.push_back(&key);
    const std::string statement = db.Dialect().KeySetJoin(lookup, pointers);
    ASSERT_FALSE(statement.empty());
    std::unique_ptr<TDataSet> result = db.Open(statement);
    const auto sets = SplitKeySets(*result, keys.size());
    ASSERT_EQ(sets.size(), keys.size()) << statement;
    for (size_t i = 0; i < keys.size(); ++i) {
      SCOPED_TRACE(keys[i].Values.front());
      std::unique_ptr<TDataSet> own = db.Open(StatementText(lookup, keys[i].Values));
      const auto kept = KeptRowsOf(*own);
      EXPECT_EQ(sets[i]->Names, kept->Names);
      TRows got = RowsOf(*sets[i]);
      TRows want = RowsOf(*kept);
      // Without an order the server's is no promise, for the own statement neither.
      if (lookup.Order.empty()) {
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
      }
      EXPECT_EQ(got, want);
    }
  }

  const std::vector<std::string> FKeys = {
      "a\\b", "it's", "\\'", "ends in \\", "trail ", "trail", "\xF0\x9F\x98\x80 four", "%_",
  };
  std::unique_ptr<TMariadbDatabase> FDb;
};

TEST_F(MariadbKeySetTest, EachKeyGetsTheRowsOfItsOwnStatement) {
  std::vector<TLookupKey> keys;
  const auto add = [&](std::string key, std::string folded, std::string date) {
    keys.push_back({&kDatedLookup, {std::move(key), std::move(folded), std::move(date)}});
  };
  for (const std::string& key : FKeys) add(key, "Mixed", "9");
  add("it's", "mixed  ", "5");  // folded and padded by F's collation, dated
  add("it's", "Mixed", "0");    // before every row
  add("absent", "Mixed", "9");
  add("TRAIL", "Mixed", "9");
  add("a\\b", "Mixed", "9");  // twice in one set
  ExpectSameAsOwn(kDatedLookup, keys);
  // No key set is read where the statement's form is not the one rewritten.
  constexpr TQueryTemplate kOtherOrder{.Table = "T",
                                       .Keys = {{{"K", "="}}},
                                       .KeyCount = 1,
                                       .Selected = "V",
                                       .Order = "D",
                                       .Pieces = {"select V from T where K=", " order by D desc"}};
  const TLookupKey key{&kOtherOrder, {"a"}};
  EXPECT_EQ(FDb->Database().Dialect().KeySetJoin(kOtherOrder, {&key}), "");
}

TEST_F(MariadbKeySetTest, JoinedTablesGiveEveryRowOfAKey) {
  std::vector<TLookupKey> keys;
  for (const std::string& key : FKeys) keys.push_back({&kJoinedLookup, {key}});
  keys.push_back({&kJoinedLookup, {"absent"}});
  ExpectSameAsOwn(kJoinedLookup, keys);
}

TEST_F(MariadbKeySetTest, OnlyBinaryTextColumnsCompareBytes) {
  FDb->Database().Execute(
      "create table B (NOPAD varchar(9) collate utf8mb4_nopad_bin, PADBIN char(9) collate "
      "utf8mb4_bin, LONGBIN text collate utf8mb4_bin, FOLDED varchar(9) collate "
      "utf8mb4_general_ci, NUM decimal(9,2), BYTES varbinary(9))");
  const auto columns = FDb->Database().ByteEqualColumns("B");
  EXPECT_EQ(columns, (std::unordered_set<std::string>{"nopad", "padbin", "longbin"}));
}

}  // namespace
