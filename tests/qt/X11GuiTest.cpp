// `erphost gui` as a user starts it on an X display: placed on the screen, titled by its caption.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <chrono>
#include <thread>

#include "tests/qt/Patience.h"
#include "tests/qt/TXDisplay.h"
#include "tests/support/TTestDatabase.h"

// Starts the program as a child process once per Qt scale factor, on one database that the three
// rounds share. xdotool finds the window by its caption, and that id is used to wait for the
// frame, compare it with the screen and request the close. A failed ASSERT leaves the whole test,
// so the remaining scales do not run.
TEST(X11Gui, TheWindowLiesOnTheScreenAtEveryScaleAndClosesOnRequest) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  TTestDatabase database;
  database.RunFile(FixturePath("qt-window.sql"));
  TXDisplay display;
  const TXDisplay::TFrame screen = display.Root();

  for (const char* scale : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("QT_SCALE_FACTOR=") + scale);
    QProcess erphost;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_SCALE_FACTOR", scale);
    environment.remove("XDG_RUNTIME_DIR");
    erphost.setProcessEnvironment(environment);
    erphost.start(VARNEX_ERPHOST, {"gui", "--db", QString::fromStdString(database.Target()),
                                   "--plugin", VARNEX_PLUGIN});
    QProcess search;
    // With --sync xdotool keeps searching until a visible window matches, so the wait below bounds
    // the start-up time.
    search.start(VARNEX_XDOTOOL, {"search", "--sync", "--onlyvisible", "--name",
                                  QString::fromUtf8("^重新过账-借出异动明细档$")});
    ASSERT_TRUE(search.waitForFinished(kPatienceMs)) << "the window did not show";
    // Empty or non-numeric output converts to 0, which the next check rejects.
    const uint64_t window =
        search.readAllStandardOutput().trimmed().split('\n').first().toULongLong();
    ASSERT_NE(window, 0u) << erphost.readAllStandardError().toStdString();

    // The window manager frames the window once it has mapped it.
    TXDisplay::TFrame frame;
    const auto framed = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    for (;;) {
      frame = display.FrameOf(window);
      // Until a frame is added both heights are equal; a title bar makes the outer one larger.
      if (frame.Height > display.ClientHeight(window)) break;
      if (std::chrono::steady_clock::now() > framed) {
        ADD_FAILURE() << "the window manager did not frame the window";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(display.Title(window), "重新过账-借出异动明细档");
    EXPECT_GE(frame.Left, 0);
    EXPECT_GE(frame.Top, 0);
    // Left plus Width is the right edge: a frame at 1000, 280 wide, just fits a screen of 1280.
    EXPECT_LE(frame.Left + frame.Width, screen.Width);
    EXPECT_LE(frame.Top + frame.Height, screen.Height);

    display.RequestClose(window);
    ASSERT_TRUE(erphost.waitForFinished(kPatienceMs)) << "the window did not close";
    EXPECT_EQ(erphost.exitCode(), 0);
    EXPECT_EQ(erphost.readAllStandardError().toStdString(), "");  // nothing on a normal start
    EXPECT_EQ(erphost.readAllStandardOutput().toStdString(), "");
  }
}
