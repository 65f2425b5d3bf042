// The window's frame on a real X server: what it asks of the window manager and what it gets.
#include <QTest>
#include <string>

#include "tests/qt/Patience.h"
#include "tests/qt/TWindowTest.h"
#include "tests/qt/TXFrameHints.h"

namespace {

std::string Joined(const std::set<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : " ") + name;
  return all;
}

class X11Frame : public TWindowTest {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  }
};

}  // namespace

// A fixed window with only the close box: no minimise or maximise function or button asked for,
// a size the window manager cannot change, and so neither resizing nor maximising allowed;
// closing is.
TEST_F(X11Frame, TheFixedWindowAsksForTheCloseBoxOnlyAndCannotBeResized) {
  RunWindow([](TfrmVarnex& /*form*/, TQtForm& realisation) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(realisation.Window(), kPatienceMs));
    const uint64_t window = realisation.Window()->winId();
    // The window manager says what it allows once it has framed the window.
    TXFrameHints hints;
    const bool framed = QTest::qWaitFor(
        [&] {
          hints = ReadFrameHints(window);
          return !hints.Allowed.empty();
        },
        kPatienceMs);
    ASSERT_TRUE(framed) << "the window manager never said what it allows";

    ASSERT_TRUE(hints.HasFunctions) << "the window leaves every function to the window manager";
    ASSERT_TRUE(hints.HasDecorations) << "the window leaves every button to the window manager";
    EXPECT_TRUE(hints.CloseFunction);
    EXPECT_FALSE(hints.MinimizeFunction);
    EXPECT_FALSE(hints.MaximizeFunction);
    EXPECT_FALSE(hints.MinimizeButton);
    EXPECT_FALSE(hints.MaximizeButton);

    const QSize client = realisation.Window()->size();
    EXPECT_EQ(QSize(hints.MinWidth, hints.MinHeight), client);
    EXPECT_EQ(QSize(hints.MaxWidth, hints.MaxHeight), client);

    EXPECT_EQ(hints.Allowed.count("_NET_WM_ACTION_CLOSE"), 1u) << Joined(hints.Allowed);
    for (const char* action : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                               "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
      EXPECT_EQ(hints.Allowed.count(action), 0u) << action << " in " << Joined(hints.Allowed);
    }
  });
}
