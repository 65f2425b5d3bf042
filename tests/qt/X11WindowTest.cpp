// The window on a real X server with a window manager, driven by real keyboard and mouse input.
#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "app/demo/TDemoCompany.h"
#include "host/TkqCheckBox.h"
#include "host/TkqDateEdit.h"
#include "platform/TBitBtn.h"
#include "platform/TLabel.h"
#include "tests/qt/Patience.h"
#include "tests/qt/TForeignLock.h"
#include "tests/qt/TWindowTest.h"
#include "tests/qt/TXDisplay.h"
#include "tests/qt/Xdotool.h"

namespace {

const char* const kCaption = "重新过账-借出异动明细档";
using std::chrono::milliseconds;
using TClock = std::chrono::steady_clock;

QString Number(int value) {
  return QString::number(value);
}

QPoint CentreOf(const QWidget* widget) {
  return widget->mapToGlobal(widget->rect().center());
}

void Click(const QWidget* widget) {
  const QPoint at = CentreOf(widget);
  SCOPED_TRACE("a click at " + std::to_string(at.x()) + "," + std::to_string(at.y()) +
               " on a window at " + std::to_string(widget->window()->x()) + "," +
               std::to_string(widget->window()->y()));
  Xdotool({"mousemove", "--sync", Number(at.x()), Number(at.y()), "click", "1"});
}

void Type(const QString& text) {
  Xdotool({"type", "--delay", "10", text});
}

void Key(const QString& key) {
  Xdotool({"key", key});
}

// Gives `window` the keyboard as the window manager does, waiting until it has.
void Activate(const QWidget& window) {
  Xdotool({"windowactivate", "--sync", QString::number(window.winId())});
}

// Answers a modal window with a key, as a user would; a key that did not close it fails the test
// and the window is closed, so that the test goes on.
void AnswerByKey(QWidget& modal, const QString& key) {
  EXPECT_TRUE(QTest::qWaitForWindowActive(&modal, kPatienceMs));
  Activate(modal);
  Key(key);
  if (!QTest::qWaitFor([&] { return !modal.isVisible(); }, kPatienceMs)) {
    ADD_FAILURE() << key.toStdString() << " did not close the " << modal.metaObject()->className();
    if (auto* dialog = qobject_cast<QDialog*>(&modal)) dialog->reject();
  }
}

class X11Window : public TWindowTest {
 protected:
  X11Window() = default;
  explicit X11Window(const std::function<void(TTestDatabase&)>& fill) : TWindowTest(fill) {}
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
  }
  // Runs `body` with the window active on the screen, as the window manager shows it.
  void RunOnScreen(const std::function<void(TfrmVarnex&, TQtForm&)>& body) {
    RunWindow([&](TfrmVarnex& form, TQtForm& realisation) { Active(form, realisation, body); });
  }
  // The same with each run under a run guard, as `erphost gui` runs it.
  void RunGuardedOnScreen(TRunGuardOptions options,
                          const std::function<void(TfrmVarnex&, TQtForm&)>& body) {
    RunGuardedWindow(std::move(options), [&](TfrmVarnex& form, TQtForm& realisation) {
      Active(form, realisation, body);
    });
  }

 private:
  static void Active(TfrmVarnex& form, TQtForm& realisation,
                     const std::function<void(TfrmVarnex&, TQtForm&)>& body) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(realisation.Window(), kPatienceMs));
    Activate(*realisation.Window());
    body(form, realisation);
  }
};

// The ledger as a set of rows, whatever order they were written in.
std::multiset<std::vector<std::string>> Ledger(TTestDatabase& database) {
  const auto rows = database.Query("select * from JSKKCA");
  return {rows.begin(), rows.end()};
}

}  // namespace

TEST_F(X11Window, TypedDatesAndTheRunButtonRunTheJobAndAKeyAnswersTheMessage) {
  RunOnScreen([this](TfrmVarnex& form, TQtForm& realisation) {
    EXPECT_EQ(TXDisplay().Title(realisation.Window()->winId()), kCaption);

    Click(PartOf<QLineEdit>(realisation, *form.edDate01));
    Type("20261101");
    Click(PartOf<QLineEdit>(realisation, *form.edDate02));
    Type("20261130");
    ASSERT_EQ(form.edDate01->GetText(), "20261101");
    ASSERT_EQ(form.edDate02->GetText(), "20261130");

    QString shown;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    FAnswerer.Push([&](QWidget& modal) {
      auto& box = dynamic_cast<QMessageBox&>(modal);
      shown = box.objectName();
      icon = box.icon();
      EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
      AnswerByKey(box, "Return");
    });
    Click(realisation.WidgetOf(*form.BtnOK));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, kPatienceMs));

    EXPECT_EQ(shown, "200221002");
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_TRUE(FAnswerer.Unexpected().empty());
    EXPECT_EQ(FDatabase.Query("select count(*) from JSKKCA").at(0).at(0), "8");

    // The same ledger as a headless run in the C locale, whatever locale this window runs in.
    TTestDatabase headless;
    headless.RunFile(FixturePath("qt-window.sql"));
    QProcess erphost;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C");
    erphost.setProcessEnvironment(environment);
    erphost.start(VARNEX_ERPHOST, {"repost", "--db", QString::fromStdString(headless.Target()),
                                   "--plugin", VARNEX_PLUGIN, "--user", "tester", "--from",
                                   "20261101", "--to", "20261130", "--quiet"});
    ASSERT_TRUE(erphost.waitForFinished(60000));
    ASSERT_EQ(erphost.exitCode(), 0) << erphost.readAllStandardError().toStdString();
    EXPECT_EQ(Ledger(FDatabase), Ledger(headless));
  });
}

TEST_F(X11Window, TheCalendarSpeaksChineseAndEscapeKeepsTheDate) {
  RunOnScreen([this](TfrmVarnex& form, TQtForm& realisation) {
    form.edDate02->SetText("20261103");
    realisation.Flush();
    QString cancelText;
    QLocale::Language dayNames = QLocale::AnyLanguage;
    FAnswerer.Push([&](QWidget& modal) {
      cancelText = modal.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
      dayNames = modal.findChild<QCalendarWidget*>()->locale().language();
      AnswerByKey(modal, "Escape");
    });
    Click(PartOf<QToolButton>(realisation, *form.edDate02));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, kPatienceMs));

    EXPECT_EQ(FAnswerer.Answered(), 1);
    EXPECT_EQ(cancelText, QString::fromUtf8("取消"));
    EXPECT_EQ(dayNames, QLocale::Chinese);
    EXPECT_EQ(form.edDate02->GetText(), "20261103");
    EXPECT_FALSE(form.Closed());
  });
}

// Notes the user's input that reaches the application; installed after a run's block of input, it
// sees the input before the block drops it.
class TInputSeen : public QObject {
 public:
  bool Click = false, Escape = false, Close = false;
  bool All() const { return Click && Escape && Close; }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) Click = true;
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      Escape = true;
    }
    if (event->type() == QEvent::Close) Close = true;
    return false;
  }
};

// A run of the demo, held in its midst while the window is prodded.
class X11Run : public X11Window {
 protected:
  X11Run()
      : X11Window([](TTestDatabase& database) { TDemoCompany(2000).Write(database.Database()); }) {}
};

// While a run goes on, the window answers the window manager's pings, and neither a click, nor
// Esc, nor a request to close acts on it: they are dropped.
TEST_F(X11Run, DuringARunTheWindowAnswersTheWindowManagerAndDropsTheUsersInput) {
  RunOnScreen([this](TfrmVarnex& form, TQtForm& realisation) {
    form.edDate01->SetText(TDemoCompany::kFrom);
    form.edDate02->SetText(TDemoCompany::kTo);
    realisation.Flush();
    const uint64_t window = realisation.Window()->winId();
    const int idleHeight = realisation.Window()->height();
    const QPoint kind = CentreOf(realisation.WidgetOf(*form.chk01));

    // The run is held where it answers its window system (a paint of its progress), as it does
    // many times a second, until the other client below has done its part and the window has
    // received all of it: so the input surely falls inside the run, however fast the run or slow
    // the machine.
    std::atomic<bool> held{false}, prodded{false};
    bool holding = false;
    TInputSeen seen;
    QTimer hold;
    QObject::connect(&hold, &QTimer::timeout, [&] {
      if (holding || form.BtnOK->Enabled()) return;
      holding = true;
      hold.stop();
      held = true;
      QCoreApplication::instance()->installEventFilter(&seen);
      QDeadlineTimer deadline(kPatienceMs);
      while (!(prodded && seen.All()) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      }
      QCoreApplication::instance()->removeEventFilter(&seen);
    });
    hold.start(0);

    // Another client, as the window manager and the user's hands: once the run has grown the
    // window, it clicks a kind, presses Esc, asks to close, pings, lets the run go on, and pings
    // until the run ends. A ping answered comes after the input sent before it.
    std::atomic<bool> stop{false};
    std::atomic<int> answeredHeld{0}, answered{0}, unanswered{0};
    bool runSeen = false, inputSent = false;
    std::thread prodder([&] {
      TXDisplay display;
      const auto deadline = TClock::now() + milliseconds(kPatienceMs);
      while (!stop && (!held || display.ClientHeight(window) <= idleHeight) &&
             TClock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(2));
      }
      if (stop || TClock::now() >= deadline) {
        prodded = true;
        return;
      }
      runSeen = true;
      inputSent = XdotoolFromThread("mousemove --sync " + std::to_string(kind.x()) + " " +
                                    std::to_string(kind.y()) + " click 1") &&
                  XdotoolFromThread("key Escape");
      display.RequestClose(window);
      for (int i = 0; i < 3; ++i) {
        ++(display.Ping(window, kPingPatience) ? answeredHeld : unanswered);
      }
      prodded = true;
      while (!stop && display.ClientHeight(window) > idleHeight) {
        ++(display.Ping(window, kPingPatience) ? answered : unanswered);
        std::this_thread::sleep_for(milliseconds(20));
      }
    });

    QString shown;
    FAnswerer.Push([&](QWidget& modal) {
      auto& box = dynamic_cast<QMessageBox&>(modal);
      shown = box.objectName();
      box.button(QMessageBox::Ok)->click();
    });
    Click(realisation.WidgetOf(*form.BtnOK));
    const bool ended = QTest::qWaitFor(
        [&] { return FAnswerer.Answered() == 1 && !QApplication::activeModalWidget(); },
        kPatienceMs);
    stop = true;
    prodded = true;
    prodder.join();
    ASSERT_TRUE(ended) << "held " << held << ", window grown " << runSeen << ", pings answered "
                       << answeredHeld << " held and " << answered << " after, " << unanswered
                       << " not; answered " << FAnswerer.Answered() << " box(es), unexpected "
                       << FAnswerer.Unexpected().size() << ", a modal open "
                       << (QApplication::activeModalWidget() != nullptr) << ", shown "
                       << shown.toStdString();

    EXPECT_EQ(shown, "200221002");
    ASSERT_TRUE(held) << "the run never answered its window system";
    ASSERT_TRUE(runSeen) << "the window did not grow for the run";
    EXPECT_TRUE(inputSent);
    EXPECT_TRUE(seen.All()) << "the run saw the click " << seen.Click << ", Esc " << seen.Escape
                            << ", the close request " << seen.Close;
    EXPECT_EQ(answeredHeld, 3);
    EXPECT_EQ(unanswered, 0);
    // Neither the click, nor Esc, nor the close request acted on the window.
    EXPECT_TRUE(form.chk01->Checked());
    EXPECT_FALSE(form.Closed());
    EXPECT_TRUE(realisation.Window()->isVisible());
    EXPECT_TRUE(FAnswerer.Unexpected().empty());
  });
}

// Waiting for a lock another process holds, the window answers every ping of the window manager
// (which would otherwise mark it as not responding and offer to kill it), names the holder in
// its progress line, drops a click, and gives the wait up on Esc with nothing written.
TEST_F(X11Window, WhileItWaitsForALockTheWindowAnswersPingsNamesTheHolderAndEscGivesUp) {
  const auto before = Ledger(FDatabase);
  TForeignLock alice(FDatabase.Target(), "alice", "20261101-20261130");
  TRunGuardOptions options;
  options.WaitSeconds = 60;  // a wait not given up ends in a refusal box
  RunGuardedOnScreen(options, [&](TfrmVarnex& form, TQtForm& realisation) {
    form.edDate01->SetText("20261101");
    form.edDate02->SetText("20261130");
    realisation.Flush();
    const uint64_t window = realisation.Window()->winId();
    const int idleHeight = realisation.Window()->height();
    const QPoint kind = CentreOf(realisation.WidgetOf(*form.chk01));

    constexpr int kPings = 10;
    std::atomic<bool> done{false};
    std::atomic<int> answered{0}, unanswered{0};
    bool waitSeen = false, inputSent = false;
    std::thread prodder([&] {
      TXDisplay display;
      const auto deadline = TClock::now() + milliseconds(kPatienceMs);
      while (display.ClientHeight(window) <= idleHeight && TClock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(2));
      }
      waitSeen = TClock::now() < deadline;
      for (int i = 0; waitSeen && i < kPings; ++i) {
        ++(display.Ping(window, kPingPatience) ? answered : unanswered);
        std::this_thread::sleep_for(milliseconds(100));
      }
      display.RequestClose(window);
      inputSent = XdotoolFromThread("mousemove --sync " + std::to_string(kind.x()) + " " +
                                    std::to_string(kind.y()) + " click 1") &&
                  XdotoolFromThread("key Escape");
      done = true;
    });

    QString progress;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!form.BtnOK->Enabled()) {
        const auto* label = qobject_cast<QLabel*>(realisation.WidgetOf(*form.lbl02));
        progress = label->toolTip().isEmpty() ? label->text() : label->toolTip();
      }
    });
    watch.start(50);
    Click(realisation.WidgetOf(*form.BtnOK));
    const bool ended = QTest::qWaitFor([&] { return done && form.BtnOK->Enabled(); }, kPatienceMs);
    watch.stop();
    prodder.join();
    ASSERT_TRUE(ended);

    ASSERT_TRUE(waitSeen);
    EXPECT_TRUE(inputSent);
    EXPECT_EQ(answered, kPings);
    EXPECT_EQ(unanswered, 0);
    EXPECT_TRUE(progress.contains("alice on host elsewhere")) << progress.toStdString();
    EXPECT_EQ(FAnswerer.Answered(), 0);
    EXPECT_TRUE(FAnswerer.Unexpected().empty());
    EXPECT_TRUE(form.chk01->Checked());
    EXPECT_FALSE(form.Closed());
    EXPECT_TRUE(realisation.Window()->isVisible());
  });
  EXPECT_EQ(Ledger(FDatabase), before);
}

// Enter from the keyboard presses 运行 when it has the focus, as Space does.
TEST_F(X11Window, EnterOnTheRunButtonRunsTheJob) {
  RunOnScreen([this](TfrmVarnex& form, TQtForm& realisation) {
    form.edDate01->SetText("20261101");
    form.edDate02->SetText("20261130");
    realisation.Flush();
    realisation.WidgetOf(*form.BtnOK)->setFocus();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::focusWidget() == realisation.WidgetOf(*form.BtnOK); },
        kPatienceMs));
    QString shown;
    FAnswerer.Push([&](QWidget& modal) {
      shown = modal.objectName();
      AnswerByKey(modal, "Return");
    });
    Key("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return FAnswerer.Answered() == 1; }, kPatienceMs));
    EXPECT_EQ(shown, "200221002");
    EXPECT_EQ(FDatabase.Query("select count(*) from JSKKCA").at(0).at(0), "8");
    EXPECT_TRUE(FAnswerer.Unexpected().empty());
  });
}
