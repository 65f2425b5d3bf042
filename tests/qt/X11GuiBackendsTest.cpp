// `erphost gui` on every backend, driven as a user drives it on an X display: the dates typed,
// Enter for 运行, Enter for the message, the window closed; the ledger is the one a headless
// re-post writes on SQLite, and the program ends with 0 and says nothing.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "tests/qt/Patience.h"
#include "tests/qt/TXDisplay.h"
#include "tests/qt/Xdotool.h"
#include "tests/support/TBackendName.h"
#include "tests/support/TTestDatabase.h"

namespace {

std::multiset<std::vector<std::string>> Ledger(TTestDatabase& database) {
  const auto rows = database.Query(
      "select KCA001, KCA002, KCA003, KCA005, KCA006, KCA018, KCA019, KCA020 from JSKKCA");
  return {rows.begin(), rows.end()};
}

const QString kCaption = QString::fromUtf8("^重新过账-借出异动明细档$");

// The windows of the caption on the screen, the window's own and its message box's once shown;
// waits until there are `count` of them (none when they do not come within the patience).
std::vector<uint64_t> VisibleWindows(size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  std::vector<uint64_t> windows;
  while (std::chrono::steady_clock::now() < deadline) {
    QProcess search;
    search.start(VARNEX_XDOTOOL, {"search", "--onlyvisible", "--name", kCaption});
    if (!search.waitForFinished(kPatienceMs)) break;
    windows.clear();
    for (const QByteArray& line : search.readAllStandardOutput().trimmed().split('\n'))
      if (const uint64_t id = line.toULongLong()) windows.push_back(id);
    if (windows.size() >= count) return windows;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

class GuiOnBackends : public testing::TestWithParam<TBackend> {};

TEST_P(GuiOnBackends, TypedDatesAndEnterRepostAndTheWindowClosesCleanly) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  TTestDatabase headless;
  headless.RunFile(FixturePath("qt-window.sql"));
  QProcess repost;
  repost.start(VARNEX_ERPHOST, {"repost", "--db", QString::fromStdString(headless.Target()),
                                "--plugin", VARNEX_PLUGIN, "--user", "tester", "--from", "20261101",
                                "--to", "20261130", "--quiet"});
  ASSERT_TRUE(repost.waitForFinished(kPatienceMs));
  ASSERT_EQ(repost.exitCode(), 0) << repost.readAllStandardError().toStdString();

  TTestDatabase database(GetParam());
  database.RunFile(FixturePath("qt-window.sql"));
  QProcess erphost;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("XDG_RUNTIME_DIR");
  erphost.setProcessEnvironment(environment);
  erphost.start(VARNEX_ERPHOST, {"gui", "--db", QString::fromStdString(database.Target()),
                                 "--plugin", VARNEX_PLUGIN, "--user", "tester"});
  const std::vector<uint64_t> shown = VisibleWindows(1);
  ASSERT_EQ(shown.size(), 1u) << erphost.readAllStandardError().toStdString();
  const uint64_t window = shown.front();
  // Start-up is over once it has hidden the progress area.
  TXDisplay display;
  const auto started = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (display.ClientHeight(window) != 213 && std::chrono::steady_clock::now() < started)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(display.ClientHeight(window), 213) << "start-up did not end";
  Xdotool({"windowactivate", "--sync", QString::number(window)});
  // The first date has the focus as the window opens; Enter in a field presses 运行.
  Xdotool({"type", "--delay", "10", "20261101"});
  Xdotool({"key", "Tab"});
  Xdotool({"type", "--delay", "10", "20261130"});
  Xdotool({"key", "Return"});
  // The run ends with its message box, of the window's caption.
  const std::vector<uint64_t> withMessage = VisibleWindows(2);
  ASSERT_EQ(withMessage.size(), 2u)
      << "no message came: " << erphost.readAllStandardError().toStdString();
  const uint64_t box = withMessage[0] == window ? withMessage[1] : withMessage[0];
  Xdotool({"windowactivate", "--sync", QString::number(box)});
  Xdotool({"key", "Return"});

  display.RequestClose(window);
  ASSERT_TRUE(erphost.waitForFinished(kPatienceMs)) << "the window did not close";
  EXPECT_EQ(erphost.exitCode(), 0);
  EXPECT_EQ(erphost.readAllStandardError().toStdString(), "");
  EXPECT_EQ(erphost.readAllStandardOutput().toStdString(), "");
  EXPECT_EQ(Ledger(database), Ledger(headless));
}

// Named X11... so that CTest runs it on the X server with the other window tests.
INSTANTIATE_TEST_SUITE_P(X11, GuiOnBackends, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
