// Tests of the rewritten status line: text cut to the terminal's width, measured in columns,
// and of how that width is found.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "app/terminal/DisplayWidth.h"
#include "app/terminal/TStatusLine.h"
#include "app/terminal/TerminalColumns.h"

namespace {

TEST(DisplayWidthTest, CountsWideCharactersTwiceAndCutsBetweenCharacters) {
  struct TCase {
    std::string Text;
    size_t Width;
    size_t Columns;
    std::string Fits;
  };
  const TCase cases[] = {
      {"rows/s", 6, 4, "rows"}, {"借出单", 6, 5, "借出"},  // a wide character is not cut in half
      {"a借出", 5, 2, "a"},     {"进度:43", 7, 7, "进度:43"},  // fits exactly
      {"", 0, 3, ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DisplayWidth(c.Text), c.Width) << c.Text;
    EXPECT_EQ(FitToWidth(c.Text, c.Columns), c.Fits) << c.Text;
  }
}

class TPty {
 public:
  explicit TPty(unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    Ok = openpty(&FMaster, &FSlave, nullptr, nullptr, &size) == 0;
  }
  ~TPty() {
    if (!Ok) return;
    close(FMaster);
    close(FSlave);
  }
  TPty(const TPty&) = delete;
  TPty& operator=(const TPty&) = delete;

  void Resize(unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    ioctl(FMaster, TIOCSWINSZ, &size);
  }
  int Slave() const { return FSlave; }
  bool Ok = false;

 private:
  int FMaster = -1, FSlave = -1;
};

// What the last rewrite left on the row.
std::string LastRewrite(const std::string& written) {
  const std::string clear = "\r\x1b[K";
  const size_t at = written.rfind(clear);
  return at == std::string::npos ? written : written.substr(at + clear.size());
}

TEST(StatusLineTest, KeepsEachRewriteWithinTheTerminalAsItIsResized) {
  TPty pty(60);
  ASSERT_TRUE(pty.Ok);
  std::ostringstream out;
  TStatusLine line(out, pty.Slave());
  const std::string progress =
      "44 借出还入单  1,204/3,297 rows  14,727 rows/s  0.1 s left  LR2026110100012";
  ASSERT_GT(DisplayWidth(progress), 60u);

  line.Show(progress);
  EXPECT_EQ(line.Columns(), 60);
  // The last column stays free, so no terminal wraps the line.
  EXPECT_EQ(LastRewrite(out.str()), FitToWidth(progress, 59));

  pty.Resize(100);
  line.Show(progress);
  EXPECT_EQ(LastRewrite(out.str()), progress);

  line.Clear();
  EXPECT_EQ(LastRewrite(out.str()), "");
}

TEST(StatusLineTest, LeavesOutTheLastPartsThatDoNotFitWhole) {
  TPty pty(45);
  ASSERT_TRUE(pty.Ok);
  std::ostringstream out;
  TStatusLine line(out, pty.Slave());
  const std::vector<std::string> parts{"43 借出单  1,204/3,297 rows", "14,727 rows/s", "0.1 s left",
                                       "LO2026110100012"};
  line.Show(parts);
  EXPECT_EQ(LastRewrite(out.str()), "43 借出单  1,204/3,297 rows  14,727 rows/s");

  pty.Resize(20);
  line.Show(parts);
  EXPECT_EQ(LastRewrite(out.str()), FitToWidth(parts.front(), 19));
}

TEST(StatusLineTest, AssumesEightyColumnsWhereTheDescriptorIsNoTerminal) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  std::ostringstream out;
  EXPECT_EQ(TStatusLine(out, pipeEnds[1]).Columns(), 80);
  // What a script keeps does not depend on the window it was started from.
  setenv("COLUMNS", "200", 1);
  EXPECT_EQ(TerminalColumns(pipeEnds[1]), 80);
  unsetenv("COLUMNS");
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

TEST(StatusLineTest, TakesColumnsFromTheEnvironmentOnlyWhereTheTerminalDoesNotTell) {
  struct TCase {
    unsigned short TerminalColumns;
    const char* Environment;  // COLUMNS, or nullptr for none
    int Columns;
  };
  const TCase cases[] = {
      {120, "60", 120},  // the terminal's own width wins
      {0, "132", 132},  {0, "13x", 80}, {0, "0", 80}, {0, nullptr, 80},
  };
  for (const TCase& c : cases) {
    TPty pty(c.TerminalColumns);
    ASSERT_TRUE(pty.Ok);
    if (c.Environment != nullptr) {
      setenv("COLUMNS", c.Environment, 1);
    } else {
      unsetenv("COLUMNS");
    }
    EXPECT_EQ(TerminalColumns(pty.Slave()), c.Columns)
        << c.TerminalColumns << " columns, COLUMNS=" << (c.Environment ? c.Environment : "unset");
  }
  unsetenv("COLUMNS");
}

}  // namespace
