// Reading rules of data-set fields, and a data set read ahead, over a small in-memory data set.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/EConvertError.h"
#include "platform/EDatabaseError.h"
#include "platform/TDataSet.h"
#include "platform/TLookAheadDataSet.h"

namespace {

using TRow = std::vector<std::optional<std::string>>;  // nullopt: SQL NULL

// Finds fields only by exact name, so the case-insensitive fallback of FieldByName is exercised.
class TRowsDataSet : public TDataSet {
 public:
  // The base class gets a fixed statement whatever columns a test passes. The tests of the error
  // text and of Statement() compare against exactly this string.
  TRowsDataSet(std::vector<std::string> names, std::vector<TRow> rows)
      : TDataSet("select KAB003, KAB007 from JSKKAB"),
        FNames(std::move(names)),
        FRows(std::move(rows)) {}

  bool IsEmpty() override { return FRows.empty(); }
  int64_t RecordCount() override { return static_cast<int64_t>(FRows.size()); }
  // An empty set is at its end from the start, since 0 >= 0. The comparison is >= because Next
  // does not stop at the last row.
  bool Eof() override { return FCurrent >= FRows.size(); }
  void First() override { FCurrent = 0; }
  void Next() override { ++FCurrent; }
  int FieldCount() override { return static_cast<int>(FNames.size()); }
  std::string FieldName(int index) override { return FNames.at(static_cast<size_t>(index)); }

 protected:
  // Gives -1 for a name not found exactly, which makes the caller try again without regard to
  // case.
  int FieldIndex(std::string_view name) override {
    for (size_t i = 0; i < FNames.size(); ++i)
      if (FNames[i] == name) return static_cast<int>(i);
    return -1;
  }
  // The view points into FRows, so it stays valid as long as the rows do. NULL reads as empty text
  // and is told apart only by FieldIsNull. Past the last row at() would throw, so the empty
  // reading expected there cannot come from here.
  std::string_view FieldText(int index) override {
    const auto& value = FRows.at(FCurrent).at(static_cast<size_t>(index));
    return value ? std::string_view(*value) : std::string_view();
  }
  bool FieldIsNull(int index) override {
    return !FRows.at(FCurrent).at(static_cast<size_t>(index)).has_value();
  }

 private:
  std::vector<std::string> FNames;
  std::vector<TRow> FRows;
  size_t FCurrent = 0;
};

}  // namespace

// An integer is judged by its value and not by its spelling: "2.0" reads as 2 and "1e3" as 1000.
// Spaces around " 7 " are ignored for numbers but kept in the text.
TEST(DataSetFieldTest, ReadsTextFloatAndInteger) {
  struct TCase {
    std::optional<std::string> Stored;
    std::string Text;
    double Float;
    std::optional<int64_t> Integer;  // nullopt: not an integer (see the error test)
  };
  const std::vector<TCase> cases = {
      {"12", "12", 12, 12}, {"-3", "-3", -3, -3},       {"12.5", "12.5", 12.5, std::nullopt},
      {"2.0", "2.0", 2, 2}, {"1e3", "1e3", 1000, 1000}, {" 7 ", " 7 ", 7, 7},
      {"", "", 0, 0},       {std::nullopt, "", 0, 0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Stored.value_or("NULL"));
    TRowsDataSet data({"KAB007"}, {{test.Stored}});
    TField field = data.FieldByName("KAB007");
    EXPECT_EQ(field.AsString(), test.Text);
    EXPECT_DOUBLE_EQ(field.AsFloat(), test.Float);
    if (test.Integer) {
      EXPECT_EQ(field.AsInteger(), *test.Integer);
    }
    // An empty string is not NULL, though both read as "" and 0.
    EXPECT_EQ(field.IsNull(), !test.Stored.has_value());
  }
}

TEST(DataSetFieldTest, EmptyDataSetAndPastTheEndReadAsEmptyAndZero) {
  TRowsDataSet empty({"DEA003"}, {});
  EXPECT_TRUE(empty.Eof());
  EXPECT_EQ(empty.FieldByName("DEA003").AsString(), "");
  EXPECT_EQ(empty.FieldByName("DEA003").AsFloat(), 0);
  EXPECT_EQ(empty.FieldByName("DEA003").AsInteger(), 0);

  TRowsDataSet one({"DEA003"}, {{"PCS"}});
  // Taken once, before the move: the same field object must give the new state after Next and not
  // a remembered text.
  TField field = one.FieldByName("DEA003");
  EXPECT_EQ(field.AsString(), "PCS");
  one.Next();
  EXPECT_EQ(field.AsString(), "");  // a field follows the current row
  EXPECT_EQ(field.AsFloat(), 0);
}

TEST(DataSetFieldTest, FieldByNameIgnoresCaseAndNamesFieldAndStatementWhenUnknown) {
  TRowsDataSet data({"KAB003", "KAB007"}, {{"A-1", "5"}});
  // FieldIndex above knows only the exact "KAB003", so this succeeds only through the fallback
  // that ignores case.
  EXPECT_EQ(data.FieldByName("kab003").AsString(), "A-1");
  EXPECT_EQ(data.FieldByName("Kab007").AsInteger(), 5);
  try {
    data.FieldByName("KAB099");
    FAIL();
  } catch (const EDatabaseError& error) {
    std::string message = error.what();
    EXPECT_NE(message.find("KAB099"), std::string::npos) << message;
    // The statement is carried by the error as well as being part of its message, so a handler can
    // get it without parsing text.
    EXPECT_EQ(error.Statement(), "select KAB003, KAB007 from JSKKAB");
    EXPECT_NE(message.find("from JSKKAB"), std::string::npos) << message;
  }
}

// Several of these are accepted by common number parsers, such as "nan", "inf" and the hexadecimal
// "0x10", but must be refused in a column. "12abc" shows that a leading number is not enough, and
// "1,5" that a comma is no decimal point.
TEST(DataSetFieldTest, TextThatIsNotANumberNamesColumnAndValue) {
  struct TCase {
    std::string Stored;
    bool FloatFails;
  };
  const std::vector<TCase> cases = {
      {"abc", true}, {"1,5", true},  {"12abc", true}, {"nan", true},
      {"inf", true}, {"0x10", true}, {"12.5", false},  // a float but not an integer
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Stored);
    TRowsDataSet data({"KAB007"}, {{test.Stored}});
    TField field = data.FieldByName("KAB007");
    if (test.FloatFails) {
      try {
        (void)field.AsFloat();
        FAIL();
      } catch (const EConvertError& error) {
        // The whole message is compared, for example "column KAB007: '1,5' is not a number", so
        // rewording it breaks this test.
        EXPECT_EQ(std::string(error.what()),
                  "column KAB007: '" + test.Stored + "' is not a number");
      }
    }
    // Fails for every case, including "12.5", which must not be rounded or cut to 12.
    EXPECT_THROW((void)field.AsInteger(), EConvertError);
  }
}

// The rows ahead are the inner set's next ones, NULLs and all; the fields go back to the current
// row at Next; near the end only what is left is held, and First starts over.
TEST(DataSetFieldTest, ALookAheadSetShowsTheNextRowsAndPassesThemInOrder) {
  std::vector<TRow> rows;
  for (int i = 1; i <= 5; ++i) {
    rows.push_back(
        {"I" + std::to_string(i), i == 3 ? std::nullopt : std::optional(std::to_string(i))});
  }
  // Five rows, I1 to I5 with NULL as the quantity of I3, seen through a window of two.
  TLookAheadDataSet set(
      std::make_unique<TRowsDataSet>(std::vector<std::string>{"KAB003", "KAB007"}, rows), 2);
  const TField item = set.FieldByName("kab003");
  const TField quantity = set.FieldByName("KAB007");
  EXPECT_EQ(set.Statement(), "select KAB003, KAB007 from JSKKAB");
  // The count is that of the whole inner set, not of the window.
  EXPECT_EQ(set.RecordCount(), 5);
  // Lists the rows ahead, marking a NULL quantity with "~". It leaves the last of them viewed and
  // does not go back to the current row, which the steps below make use of.
  const auto viewed = [&] {
    std::string shown;
    for (size_t k = 0; k < set.Ahead(); ++k) {
      set.View(k);
      shown += item.AsString() + (quantity.IsNull() ? "~" : "") + " ";
    }
    return shown;
  };
  EXPECT_EQ(viewed(), "I1 I2 ");
  // Next counts from the current row I1 and not from the viewed I2, so the fields land on I2 and
  // no row is skipped.
  set.Next();  // while I2 is viewed
  EXPECT_EQ(item.AsString(), "I2");
  EXPECT_EQ(viewed(), "I2 I3~ ");
  set.Next();
  set.Next();
  set.Next();
  // Three steps from I2 lead to I5, the last row, so the window holds one row instead of two and
  // View(1) is out of range.
  EXPECT_EQ(viewed(), "I5 ");
  EXPECT_THROW(set.View(1), std::out_of_range);
  set.Next();
  EXPECT_TRUE(set.Eof());
  EXPECT_EQ(set.Ahead(), 0U);
  set.First();
  EXPECT_EQ(viewed(), "I1 I2 ");
}
