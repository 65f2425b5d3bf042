// Tests of check's printed differences: columns in words, rows without lot, lines that keep to
// the terminal's width, and labels the json adds while csv stays as it was.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/check/TComparisonOutput.h"
#include "app/check/TLedgerComparison.h"
#include "app/terminal/DisplayWidth.h"

namespace {

using TColumnChange = TLedgerComparison::TColumnChange;

// Checks the printed form of a comparison without a database or a child process. Each test builds
// a comparison holding one changed row, prints it as text, JSON or CSV for a chosen width, and
// compares the result with the exact text expected. The dates are fixed when printing, so the
// closing sentence is known in advance.
TLedgerComparison OneChange(const std::string& lot, std::vector<TColumnChange> columns) {
  TLedgerComparison::TKind kind;
  kind.Kind = "33";
  kind.ChangedCount = 1;
  kind.Changed.push_back({{"33", "SA2611-00001", "001", lot}, std::move(columns)});
  TLedgerComparison comparison;
  comparison.Kinds.push_back(std::move(kind));
  return comparison;
}

std::string Printed(const TLedgerComparison& comparison, const std::string& format, int width) {
  TComparisonOutput output;
  output.Format = format;
  output.Width = width;
  output.From = "20261101";
  output.To = "20261231";
  std::ostringstream out;
  PrintComparison(out, comparison, output);
  return out.str();
}

// The lines that tell the one changed row, without the kind's heading and the closing sum.
std::string ChangeLines(const std::string& text) {
  // Without a line break find returns npos, and adding 1 wraps to 0, so the text is then taken
  // from its start.
  const size_t start = text.find('\n') + 1;
  // Searches from the back to find the closing sum. The start of that sentence must stay as it is
  // here, or the sum would be returned with the change lines.
  const size_t end = text.rfind("the ledger differs");
  return text.substr(start, end - start);
}

TEST(ComparisonOutputTest, NamesColumnsAndKeepsEachLineWithinTheWidth) {
  const TColumnChange cost{"KCA019", "208.045", "210.5"};
  const TColumnChange amount{"KCA020", "2080.45", "2105"};
  const TColumnChange remark{"KCA025", std::string(50, 'x'), std::string(50, 'y')};
  // Three bytes and two columns per character: by bytes this line would pass 80 columns.
  const TColumnChange wide{"KCA006", "借出借出", "借出借出借"};
  struct TCase {
    const char* Reason;
    std::string Lot;
    std::vector<TColumnChange> Columns;
    int Width;
    std::string Expected;
  };
  // The layout depends on the full line's width. With cost and amount it takes 118 columns, so it
  // is split at 80 and stays whole at 120. When split, names are padded to the longest one: "unit
  // cost" gets two extra blanks to match "cost amount". The remark would need 138 columns even on
  // its own line, so its two values go on separate lines.
  const TCase cases[] = {
      {"a line that fits stays one, a sale without lot rows says so",
       "********************",
       {cost},
       80,
       "  change  SA2611-00001 line 001 no lot:  KCA019 unit cost \"208.045\" -> \"210.5\"\n"},
      {"an empty lot is no lot either",
       "",
       {cost},
       80,
       "  change  SA2611-00001 line 001 no lot:  KCA019 unit cost \"208.045\" -> \"210.5\"\n"},
      {"wide characters are measured as the terminal shows them",
       "B",
       {wide},
       80,
       "  change  SA2611-00001 line 001 lot B:  KCA006 item \"借出借出\" -> \"借出借出借\"\n"},
      {"past the width each column has a line, names aligned",
       "L7",
       {cost, amount},
       80,
       "  change  SA2611-00001 line 001 lot L7:\n"
       "    KCA019 unit cost    \"208.045\" -> \"210.5\"\n"
       "    KCA020 cost amount  \"2080.45\" -> \"2105\"\n"},
      {"the width is the terminal's, not a fixed 80",
       "L7",
       {cost, amount},
       120,
       "  change  SA2611-00001 line 001 lot L7:  KCA019 unit cost \"208.045\" -> \"210.5\"  "
       "KCA020 cost amount \"2080.45\" -> \"2105\"\n"},
      {"a column too wide even so puts each value on a line",
       "L7",
       {cost, remark},
       80,
       "  change  SA2611-00001 line 001 lot L7:\n"
       "    KCA019 unit cost          \"208.045\" -> \"210.5\"\n"
       "    KCA025 header column 010\n"
       "      \"" +
           std::string(50, 'x') +
           "\"\n"
           "      -> \"" +
           std::string(50, 'y') + "\"\n"},
  };
  for (const TCase& c : cases) {
    const std::string lines = ChangeLines(Printed(OneChange(c.Lot, c.Columns), "text", c.Width));
    EXPECT_EQ(lines, c.Expected) << c.Reason;
    std::istringstream each(lines);
    for (std::string line; std::getline(each, line);) {
      if (line.find(std::string(50, 'x')) == std::string::npos &&
          line.find(std::string(50, 'y')) == std::string::npos) {
        // Measures in terminal columns, so the line with wide characters passes at 78 although it
        // has more than 80 bytes.
        EXPECT_LE(DisplayWidth(line), static_cast<size_t>(c.Width)) << c.Reason << ": " << line;
      }
    }
  }
}

// The sentence has 75 columns and the counts 34, which makes 110 with the blank between them: too
// wide for 80, but within 120.
TEST(ComparisonOutputTest, TheSumGoesOnALineOfItsOwnWhenItWouldPassTheWidth) {
  const TLedgerComparison comparison = OneChange("B", {{"KCA019", "208.045", "210.5"}});
  const std::string verdict =
      "the ledger differs from what a re-post of 20261101 to 20261231 would write:";
  const std::string counts = "0 to add, 0 to remove, 1 to change\n";
  const std::string narrow = Printed(comparison, "text", 80);
  // Compares everything from the sentence to the end, so extra text after the counts would fail
  // too.
  EXPECT_EQ(narrow.substr(narrow.find(verdict)), verdict + "\n  " + counts);
  const std::string wide = Printed(comparison, "text", 120);
  EXPECT_EQ(wide.substr(wide.find(verdict)), verdict + ' ' + counts);
}

// KCA999 stands for a code without a label. JSON gives it a null label but still lists the change,
// and CSV prints it like any other column.
TEST(ComparisonOutputTest, JsonAddsTheLabelAndCsvKeepsItsColumns) {
  const TLedgerComparison comparison =
      OneChange("B", {{"KCA019", "208.045", "210.5"}, {"KCA999", "a", "b"}});

  const nlohmann::json document = nlohmann::json::parse(Printed(comparison, "json", 80));
  const nlohmann::json& columns = document.at("kinds").at(0).at("changed").at(0).at("columns");
  EXPECT_EQ(
      columns.at(0),
      nlohmann::json(
          {{"column", "KCA019"}, {"label", "unit cost"}, {"old", "208.045"}, {"new", "210.5"}}));
  EXPECT_TRUE(columns.at(1).at("label").is_null()) << "a code that is not the ledger's";

  // The width of 20 is far below the length of these lines and must have no effect, because a CSV
  // record has to stay on one line. Lines end in a carriage return and a line feed.
  EXPECT_EQ(Printed(comparison, "csv", 20),
            "kind,change,KCA002,KCA003,KCA043,column,old,new\r\n"
            "33,change,SA2611-00001,001,B,KCA019,208.045,210.5\r\n"
            "33,change,SA2611-00001,001,B,KCA999,a,b\r\n");
}

}  // namespace
