// The window on every backend, as `erphost gui` runs it: dates typed, 运行 clicked, the message
// answered, under the run guard and its lock, by default and all or nothing; the ledger is the
// one a headless re-post writes on SQLite.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <set>

#include "host/TkqDateEdit.h"
#include "host/db/TLedgerLock.h"
#include "platform/TBitBtn.h"
#include "tests/qt/Patience.h"
#include "tests/qt/TWindowTest.h"
#include "tests/support/TBackendName.h"

namespace {

std::multiset<std::vector<std::string>> Ledger(TTestDatabase& database) {
  const auto rows = database.Query(
      "select KCA001, KCA002, KCA003, KCA005, KCA006, KCA018, KCA019, KCA020 from JSKKCA");
  return {rows.begin(), rows.end()};
}

class WindowBackendsTest : public TWindowTest, public testing::WithParamInterface<TBackend> {
 protected:
  WindowBackendsTest() : TWindowTest(GetParam()) {}
};

TEST_P(WindowBackendsTest, TheRunButtonRepostsUnderTheLockAsAHeadlessRunDoes) {
  TTestDatabase headless;
  headless.RunFile(FixturePath("qt-window.sql"));
  QProcess erphost;
  erphost.start(VARNEX_ERPHOST, {"repost", "--db", QString::fromStdString(headless.Target()),
                                 "--plugin", VARNEX_PLUGIN, "--user", "tester", "--from",
                                 "20261101", "--to", "20261130", "--quiet"});
  ASSERT_TRUE(erphost.waitForFinished(kPatienceMs));
  ASSERT_EQ(erphost.exitCode(), 0) << erphost.readAllStandardError().toStdString();

  for (const bool atomic : {false, true}) {
    SCOPED_TRACE(atomic ? "all or nothing" : "by default");
    FDatabase.Run("delete from JSKKCA");
    TRunGuardOptions options;
    options.Atomic = atomic;
    options.User = "tester";
    RunGuardedWindow(options, [&](TfrmVarnex& form, TQtForm& realisation) {
      QTest::keyClicks(PartOf<QLineEdit>(realisation, *form.edDate01), "20261101");
      QTest::keyClicks(PartOf<QLineEdit>(realisation, *form.edDate02), "20261130");
      QString shown;
      FAnswerer.Push([&](QWidget& modal) {
        auto& box = dynamic_cast<QMessageBox&>(modal);
        shown = box.objectName();
        box.button(QMessageBox::Ok)->click();
      });
      QTest::mouseClick(realisation.WidgetOf(*form.BtnOK), Qt::LeftButton);
      ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; },
                                  kPatienceMs));
      EXPECT_EQ(shown, "200221002");
      EXPECT_TRUE(FAnswerer.Unexpected().empty());
      // The run is over: its lock is free for the next one.
      std::unique_ptr<TLedgerLock> lock = MakeLedgerLock(FDatabase.Target());
      EXPECT_TRUE(lock->TryAcquire(TLockHolder::Here("tester", "")));
      lock->Release();
    });
    EXPECT_EQ(Ledger(FDatabase), Ledger(headless));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, WindowBackendsTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
