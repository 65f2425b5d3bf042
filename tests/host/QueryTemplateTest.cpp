// Declared lookups: their texts, and which texts are recognised as theirs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/QuotedStr.h"
#include "host/db/TQueryTemplate.h"

namespace {

// Checks a lookup declared as constant text pieces with its keys between them, in both directions.
// StatementText joins the pieces and the quoted keys into a select, and TTemplateMatcher takes
// such a select apart into a TLookupKey, which must build the same bytes again. AppendKeyBytes
// then turns a key into bytes that tell lookups and values apart. The templates live at namespace
// scope because the matcher hands back pointers to them, and the tests compare those addresses.
constexpr TQueryTemplate kOneKey{.Table = "QZLDEA",
                                 .Keys = {{{"DEA001", "="}}},
                                 .KeyCount = 1,
                                 .Selected = "DEA003",
                                 .Pieces = {"select DEA003 from QZLDEA where DEA001=", ""}};
// The same head with another tail: both are tried.
constexpr TQueryTemplate kTwoKeys{.Table = "QZLDEA",
                                  .Keys = {{{"DEA001", "="}, {"DEA002", "<="}}},
                                  .KeyCount = 2,
                                  .Selected = "DEA003",
                                  .Order = "DEA002 DESC",
                                  .Pieces = {"select DEA003 from QZLDEA where DEA001=",
                                             " and DEA002<=", " order by DEA002 DESC"}};
// Without keys, Keys and KeyCount keep their defaults and one piece is the whole text. In general
// there is one piece more than there are keys: one key has two pieces, the last of them possibly
// empty, and two keys have three.
constexpr TQueryTemplate kNoKey{
    .Table = "QZLCBA", .Selected = "CBA002", .Pieces = {"select CBA002 from QZLCBA"}};

// Checked while compiling, so a declaration whose pieces disagree with its table, keys or order
// stops the build instead of failing a test.
static_assert(kOneKey.WellFormed() && kTwoKeys.WellFormed() && kNoKey.WellFormed());
// Declarations the pieces contradict.
static_assert(!TQueryTemplate{
    .Table = "QZLDEA",
    .Keys = {{{"DEA009", "="}}},
    .KeyCount = 1,
    .Selected = "DEA003",
    .Pieces = {"select DEA003 from QZLDEA where DEA001=",
               ""}}.WellFormed());
// The column agrees here but the operator does not: the key is declared with <= while its piece
// ends in a plain =.
static_assert(!TQueryTemplate{
    .Table = "QZLDEA",
    .Keys = {{{"DEA001", "<="}}},
    .KeyCount = 1,
    .Selected = "DEA003",
    .Pieces = {"select DEA003 from QZLDEA where DEA001=",
               ""}}.WellFormed());
// The piece ends in the declared key, yet holds a second condition on DEA002 with a literal of its
// own. A condition that is not declared as a key makes the template ill-formed.
static_assert(!TQueryTemplate{
    .Table = "QZLDEA",
    .Keys = {{{"DEA001", "="}}},
    .KeyCount = 1,
    .Selected = "DEA003",
    .Pieces = {"select DEA003 from QZLDEA where DEA002='x' and DEA001=",
               ""}}.WellFormed());

// Expected texts are written out in full, except for the name with a quote, which goes through
// QuotedStr so that both share one rule for doubling quotes.
TEST(QueryTemplateTest, TheTextIsThePiecesAroundEachKeyQuoted) {
  EXPECT_EQ(StatementText(kOneKey, {"O'Neil"}),
            "select DEA003 from QZLDEA where DEA001=" + QuotedStr("O'Neil"));
  EXPECT_EQ(StatementText(kTwoKeys, {"A1", "20260131"}),
            "select DEA003 from QZLDEA where DEA001='A1' and DEA002<='20260131' order by DEA002 "
            "DESC");
  // An empty key still gives a literal, '', and its condition stays in the text.
  EXPECT_EQ(StatementText(kTwoKeys, std::vector<std::string>{"", "x"}),
            "select DEA003 from QZLDEA where DEA001='' and DEA002<='x' order by DEA002 DESC");
  EXPECT_EQ(StatementText(kNoKey, {}), "select CBA002 from QZLCBA");
}

// Declares the templates once, then runs accepted and refused texts through the same matcher.
TEST(QueryTemplateTest, OnlyATextOfADeclaredLookupIsRecognisedWithItsKeysAsTheirBytes) {
  TTemplateMatcher matcher;
  matcher.Declare(kOneKey);
  matcher.Declare(kTwoKeys);
  matcher.Declare(kNoKey);
  // Declaring the same template again adds nothing: four calls leave three declared.
  matcher.Declare(kOneKey);
  EXPECT_EQ(matcher.Declared(), 3U);
  const std::string utf8 = "\xF0\x9F\x93\xA6 \xE5\x80\x89";
  // A doubled quote belongs to the value and a single one ends it. In 'x'' and DEA002<=''y' the
  // literal therefore runs on to the quote after y, and the piece inside it is not taken for the
  // real one. Likewise 'A1''' reads as A1' and closes, while 'A1'' uses up both quotes and never
  // closes.
  const struct {
    std::string Text;
    const TQueryTemplate* Template;  // null: not recognised
    std::vector<std::string> Values;
    const char* Reason;
  } cases[] = {
      {"select DEA003 from QZLDEA where DEA001='A1'", &kOneKey, {"A1"}, "one key"},
      {"select DEA003 from QZLDEA where DEA001='it''s'", &kOneKey, {"it's"}, "a doubled quote"},
      {"select DEA003 from QZLDEA where DEA001=''''''", &kOneKey, {"''"}, "only quotes"},
      {"select DEA003 from QZLDEA where DEA001=''", &kOneKey, {""}, "an empty key"},
      {"select DEA003 from QZLDEA where DEA001='A1  '", &kOneKey, {"A1  "}, "trailing blanks kept"},
      {"select DEA003 from QZLDEA where DEA001='" + utf8 + "'", &kOneKey, {utf8}, "4-byte UTF-8"},
      {"select DEA003 from QZLDEA where DEA001='a\\' and DEA002<='b' order by DEA002 DESC",
       &kTwoKeys,
       {"a\\", "b"},
       "a backslash is a byte"},
      {"select DEA003 from QZLDEA where DEA001='x'' and DEA002<=''y' and DEA002<='z' order by "
       "DEA002 DESC",
       &kTwoKeys,
       {"x' and DEA002<='y", "z"},
       "a quoted piece inside a key"},
      {"select CBA002 from QZLCBA", &kNoKey, {}, "no key"},
      {"select CBA002 from QZLCBA ", nullptr, {}, "one byte more"},
      {"select CBA002 from QZLCB", nullptr, {}, "one byte less"},
      {"Select DEA003 from QZLDEA where DEA001='A1'", nullptr, {}, "another case"},
      {"select DEA003 from QZLDEA where DEA001= 'A1'", nullptr, {}, "a blank before the key"},
      {"select DEA003 from QZLDEA where DEA001='A1' ", nullptr, {}, "a blank after"},
      {"select DEA003 from QZLDEA where DEA001='A1' or 1=1", nullptr, {}, "a term more"},
      {"select DEA003 from QZLDEA where DEA001='A1", nullptr, {}, "an open literal"},
      {"select DEA003 from QZLDEA where DEA001='A1'''", &kOneKey, {"A1'"}, "a quote at the end"},
      {"select DEA003 from QZLDEA where DEA001='A1''", nullptr, {}, "a doubled quote left open"},
      {"select DEA003 from QZLDEA where DEA001=A1", nullptr, {}, "no quotes"},
      {"select DEA003 from QZLDEA where DEA001='A1' and DEA002<='b' order by DEA002 DES",
       nullptr,
       {},
       "a tail one byte short"},
      {"select DEA003 from QZLDEA where DEA001='A1' and DEA002<='b'", nullptr, {}, "no tail"},
  };
  // One key serves all the cases, so a match has to replace the values of the one before: after
  // A1, the next case expects it's alone.
  TLookupKey key;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    const bool matched = matcher.Match(c.Text, key);
    EXPECT_EQ(matched, c.Template != nullptr) << c.Text;
    // Without a match there is no template to follow, and the checks below would dereference null.
    if (!matched || c.Template == nullptr) continue;
    EXPECT_EQ(key.Template, c.Template) << c.Text;
    EXPECT_EQ(key.Values, c.Values) << c.Text;
    // What is recognised is built again, byte for byte.
    EXPECT_EQ(StatementText(*key.Template, key.Values), c.Text);
  }
}

// Bytes that were equal for two different keys would let one lookup's rows stand for another's.
TEST(QueryTemplateTest, KeysOfDifferentLookupsOrValuesHaveDifferentBytes) {
  const auto bytes = [](const TLookupKey& key) {
    std::string b;
    AppendKeyBytes(key, b);
    return b;
  };
  // Both value lists join to abc, so the bytes must also mark where a value ends.
  EXPECT_NE(bytes({&kTwoKeys, {"ab", "c"}}), bytes({&kTwoKeys, {"a", "bc"}}));
  // The first value is the same and the second is empty, so plain joining would give a for both.
  EXPECT_NE(bytes({&kOneKey, {"a"}}), bytes({&kTwoKeys, {"a", ""}}));
  EXPECT_EQ(bytes({&kOneKey, {"a"}}), bytes({&kOneKey, {"a"}}));
}

}  // namespace
