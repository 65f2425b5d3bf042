// The window waiting for another run's lock on a real X server, given up by real input to 退出.
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "host/TkqDateEdit.h"
#include "platform/TBitBtn.h"
#include "tests/qt/TForeignLock.h"
#include "tests/qt/TWindowTest.h"
#include "tests/qt/TXDisplay.h"
#include "tests/qt/Xdotool.h"

namespace {

using std::chrono::milliseconds;
using TClock = std::chrono::steady_clock;

QPoint CentreOf(const QWidget* widget) {
  return widget->mapToGlobal(widget->rect().center());
}

std::string At(const QPoint& point) {
  return std::to_string(point.x()) + " " + std::to_string(point.y());
}

class X11LockWait : public TWindowTest {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  }
};

std::multiset<std::vector<std::string>> Ledger(TTestDatabase& database) {
  const auto rows = database.Query("select * from JSKKCA");
  return {rows.begin(), rows.end()};
}

}  // namespace

// Input reaches the window before its buttons: 退出 clicked, or pressed with Space where it has
// the focus, gives the wait up with nothing written and no box, and closes the window; the
// holder ending afterwards starts nothing.
TEST_F(X11LockWait, ExitDuringTheWaitGivesItUpWritesNothingAndClosesTheWindow) {
  // A ledger any re-post of the range would write to.
  FDatabase.Run("delete from JSKKCA");
  const auto before = Ledger(FDatabase);
  const struct {
    bool ByClick;
    const char* Reason;
  } cases[] = {
      {true, "a click on 退出"},
      {false, "Space on 退出 with the focus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    std::optional<TForeignLock> alice(std::in_place, FDatabase.Target(), "alice",
                                      "20261101-20261130");
    TRunGuardOptions options;
    options.WaitSeconds = 60;  // longer than the test's patience: only 退出 ends it soon
    RunGuardedWindow(options, [&](TfrmVarnex& form, TQtForm& realisation) {
      ASSERT_TRUE(QTest::qWaitForWindowActive(realisation.Window(), 5000));
      Xdotool({"windowactivate", "--sync", QString::number(realisation.Window()->winId())});
      form.edDate01->SetText("20261101");
      form.edDate02->SetText("20261130");
      realisation.Flush();
      const uint64_t window = realisation.Window()->winId();
      const int idleHeight = realisation.Window()->height();
      QWidget* exit = realisation.WidgetOf(*form.BtnExit);
      const QPoint exitAt = CentreOf(exit);
      const QPoint runAt = CentreOf(realisation.WidgetOf(*form.BtnOK));

      // On the window's thread, inside the wait (the run holds the event loop): the focus goes
      // to 退出 for the key, and a wait still going on long after the input was sent is ended
      // by its holder, to see what the run then does.
      std::atomic<bool> waiting{false}, done{false}, waitSeen{false}, inputSent{false};
      std::optional<TClock::time_point> sentAt;
      bool stillWaiting = false;
      QTimer watch;
      bool started = false;
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (form.BtnOK->Enabled() || !exit->isEnabled()) return;
        started = true;
        if (!c.ByClick) exit->setFocus();
        waiting = c.ByClick || exit->hasFocus();
        if (done && !sentAt) sentAt = TClock::now();
        if (sentAt && alice && TClock::now() - *sentAt > std::chrono::seconds(20)) {
          stillWaiting = true;
          alice.reset();
        }
      });
      watch.start(20);

      std::thread prodder([&] {
        TXDisplay display;
        const auto deadline = TClock::now() + std::chrono::seconds(30);
        while ((display.ClientHeight(window) <= idleHeight || !waiting) &&
               TClock::now() < deadline) {
          std::this_thread::sleep_for(milliseconds(2));
        }
        waitSeen = TClock::now() < deadline;
        if (waitSeen) {
          inputSent = c.ByClick ? XdotoolFromThread("mousemove --sync " + At(exitAt) + " click 1")
                                : XdotoolFromThread("key space");
        }
        done = true;
      });

      Xdotool({"mousemove", "--sync", QString::number(runAt.x()), QString::number(runAt.y()),
               "click", "1"});
      const bool ended =
          QTest::qWaitFor([&] { return done && (form.Closed() || form.BtnOK->Enabled()); }, 90000);
      prodder.join();
      watch.stop();

      ASSERT_TRUE(ended) << "the run did not end";
      ASSERT_TRUE(waitSeen) << "the window never showed its wait (the run "
                            << (started ? "waited" : "never waited") << ", boxes "
                            << FAnswerer.Unexpected().size() << ", focus "
                            << (exit->hasFocus() ? "on 退出" : "elsewhere") << ")";
      EXPECT_TRUE(inputSent);
      EXPECT_FALSE(stillWaiting) << "the wait went on after 退出";
      EXPECT_TRUE(form.Closed());
      EXPECT_FALSE(realisation.Window()->isVisible());
      EXPECT_EQ(FAnswerer.Answered(), 0);
      EXPECT_TRUE(FAnswerer.Unexpected().empty());
    });
    alice.reset();
    EXPECT_EQ(Ledger(FDatabase), before);
  }
}
