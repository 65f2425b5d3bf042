// Tests of the rewritten status line: text cut to the terminal's width, measured in columns.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "app/terminal/DisplayWidth.h"
#include "app/terminal/TStatusLine.h"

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
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

}  // namespace
