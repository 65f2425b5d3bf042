// Reading many keys of one lookup at once: the keys reach the server as their bytes, and each
// key gets the rows its own select gives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/db/TDatabase.h"
#include "host/db/TKeySetRead.h"
#include "host/db/TQueryTemplate.h"
#include "tests/support/TBackendName.h"
#include "tests/support/TTestDatabase.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Compares a read of many keys in one statement with the selects it replaces. One test sends
// awkward strings through TextArrayLiteral and reads them back. The other builds a
// KeySetStatement, splits its result by key with SplitKeySets and holds each part against the
// key's own StatementText. Both need a dialect with a KeySetSelect and are skipped without one.
class KeySetReadTest : public testing::TestWithParam<TBackend> {
 protected:
  void SetUp() override {
    if (Db.Database().Dialect().KeySetSelect == nullptr)
      GTEST_SKIP() << "this backend reads nothing ahead";
  }
  TTestDatabase Db{GetParam()};
};

TEST_P(KeySetReadTest, EveryValueReachesTheServerAsItsBytes) {
  // In an array literal an unquoted NULL is a null, and braces, commas, quotes, backslashes and
  // outer blanks are syntax, so each of these values is changed or split unless it is quoted and
  // escaped.
  const std::vector<std::string> values{
      "",   "NULL",  "null", "a'b",      "a\"b",       "a\\b", "\\\"",
      "''", "{x,y}", "a,b",  " leading", "trailing  ", "\t",   "\xF0\x9F\x93\xA6 \xE5\x80\x89",
      "}",
  };
  std::vector<const std::string*> pointers;
  for (const std::string& value : values) pointers.push_back(&value);
  // The ordinality column numbers the elements, so sorting by it lines row i up with values[i].
  const TRows rows = Db.Query("select v, v is null as n from unnest(" + TextArrayLiteral(pointers) +
                              "::text[]) with ordinality as k(v, o) order by o");
  ASSERT_EQ(rows.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(rows[i][0], values[i]) << i;
    EXPECT_EQ(rows[i][1], "f") << values[i] << " read as NULL";
  }
}

// Sorting by V matters for A1/x, whose rows are inserted as 2, 1 and must come back as 1, 2.
constexpr TQueryTemplate kPaddedLookup{
    .Table = "QZLKST",
    .Keys = {{{"K1", "="}, {"K2", "="}}},
    .KeyCount = 2,
    .Selected = "K1, V",
    .Order = "V",
    .Pieces = {"select K1, V from QZLKST where K1=", " and K2=", " order by V"}};
static_assert(kPaddedLookup.WellFormed());

// A char(n) key, a case-blind one, a key with two rows, a NULL value and a NULL key: each key
// set's rows are what the key's own text returns, in its order.
TEST_P(KeySetReadTest, AKeySetGivesEachKeyTheRowsItsOwnSelectGives) {
  // The collation ignores case, and PostgreSQL lets strings of different bytes be equal only under
  // a nondeterministic one.
  Db.Run(
      "create collation varnex_blind (provider = icu, locale = 'und-u-ks-level2', deterministic "
      "= false)");
  Db.Run("create table QZLKST (K1 char(6), K2 varchar(10) collate varnex_blind, V text)");
  Db.Run(
      "insert into QZLKST values ('A1', 'x', '2'), ('A1', 'x', '1'), ('B', 'Y', null), "
      "(null, 'z', '4'), ('C''1', 'q\"', '5')");
  // The fourth and sixth keys get no row count below; they are only held against their own select.
  const std::vector<std::vector<std::string>> keys{
      {"A1", "x"}, {"A1", "X"}, {"B  ", "y"}, {"B", "Y "}, {"", "z"}, {"Z", "z"}, {"C'1", "Q\""}};
  std::vector<TLookupKey> lookups;
  for (const auto& values : keys) lookups.push_back({&kPaddedLookup, values});
  // Addresses are taken once lookups is complete, as a later push_back could move its elements.
  std::vector<const TLookupKey*> pointers;
  for (const TLookupKey& key : lookups) pointers.push_back(&key);
  const TBackendDialect& dialect = Db.Database().Dialect();
  std::vector<std::string> types;
  // The outer loop runs over the keys so that types follows their order, whatever order the
  // columns arrive in. Names are in lower case because the server folds unquoted ones.
  for (const TRows& columns : {Db.Query(dialect.ColumnTypes("'qzlkst'"))}) {
    for (const char* key : {"k1", "k2"})
      for (const auto& column : columns)
        if (column[0] == key) types.push_back(column[1]);
  }
  ASSERT_EQ(types.size(), 2U);
  const std::string statement = KeySetStatement(dialect, kPaddedLookup, types, pointers);
  const std::unique_ptr<TDataSet> result = Db.Database().Open(statement);
  // The number of keys is passed in because a key without rows must still get its own, empty set.
  const auto sets = SplitKeySets(*result, keys.size());
  ASSERT_EQ(sets.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i][0] + "/" + keys[i][1]);
    const std::unique_ptr<TDataSet> own = Db.Database().Open(StatementText(kPaddedLookup, keys[i]));
    std::vector<std::string> names;
    for (int f = 0; f < own->FieldCount(); ++f) names.push_back(own->FieldName(f));
    std::vector<std::string> cells;
    std::vector<bool> nulls;
    for (; !own->Eof(); own->Next()) {
      for (int f = 0; f < own->FieldCount(); ++f) {
        const TField field(*own, f);
        // Cells run on row after row, with a flag for each: B/y gives two cells, the second empty
        // and flagged null.
        nulls.push_back(field.IsNull());
        cells.push_back(field.IsNull() ? std::string() : field.AsString());
      }
    }
    EXPECT_EQ(sets[i]->Names, names);
    EXPECT_EQ(sets[i]->Cells, cells);
    EXPECT_EQ(sets[i]->Nulls, nulls);
  }
  // Fixed counts catch what the comparison cannot, such as both reads coming back empty.
  EXPECT_EQ(sets[0]->RowCount(), 2U) << "a key with two rows";
  EXPECT_EQ(sets[1]->RowCount(), 2U) << "the collation's, not the bytes'";
  EXPECT_EQ(sets[2]->RowCount(), 1U) << "char(n) padding";
  EXPECT_EQ(sets[4]->RowCount(), 0U) << "a NULL key equals nothing";
  EXPECT_EQ(sets[6]->RowCount(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Backends, KeySetReadTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
