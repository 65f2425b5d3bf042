// The window while its run waits for a lock another process holds: what it says, how it stops.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "host/TkqCheckBox.h"
#include "host/TkqDateEdit.h"
#include "platform/TBitBtn.h"
#include "platform/TLabel.h"
#include "tests/qt/TForeignLock.h"
#include "tests/qt/TWindowTest.h"

namespace {

constexpr const char* kRange = "20261101-20261130";

void EnterRange(TfrmVarnex& form) {
  form.edDate01->SetText("20261101");
  form.edDate02->SetText("20261130");
}

}  // namespace

// Esc, 退出 and Space on a focused 退出 each give the wait up: no box, nothing written, and all
// the while the progress line named the holder and the time left. Esc leaves the window open and
// usable; 退出 closes it, as it does outside a run. Other input is dropped.
TEST_F(TWindowTest, EscOrExitGivesUpTheWaitForAnotherRunsLock) {
  const auto before = FDatabase.Query("select * from JSKKCA order by 1, 2, 3");
  enum TStop { Escape, ExitClicked, ExitBySpace };
  const struct {
    TStop Stop;
    bool Closes;
    const char* Reason;
  } cases[] = {
      {Escape, false, "Esc"},
      {ExitClicked, true, "退出 clicked"},
      {ExitBySpace, true, "Space on 退出 with the focus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    TForeignLock alice(FDatabase.Target(), "alice", kRange);
    TRunGuardOptions options;
    options.WaitSeconds = 60;  // a wait not given up ends in a refusal box
    RunGuardedWindow(options, [&](TfrmVarnex& form, TQtForm& realisation) {
      EnterRange(form);
      realisation.Flush();
      QString progress;
      bool exitEnabled = false;
      // Fires inside the wait's event loop: what the window shows, then the person's keys.
      QTimer prod;
      int ticks = 0;
      QWidget* exit = realisation.WidgetOf(*form.BtnExit);
      QObject::connect(&prod, &QTimer::timeout, [&] {
        if (form.BtnOK->Enabled()) return;  // not yet running
        auto* label = qobject_cast<QLabel*>(realisation.WidgetOf(*form.lbl02));
        // The whole line: its tooltip where the window cuts it short.
        progress = label->toolTip().isEmpty() ? label->text() : label->toolTip();
        exitEnabled = exit->isEnabled();
        if (++ticks == 2) {
          QTest::mouseClick(realisation.WidgetOf(*form.chk01), Qt::LeftButton);  // dropped
          QTest::keyClick(realisation.Window(), Qt::Key_F2);                     // dropped
          QTest::keyClick(realisation.Window(), Qt::Key_Space);  // 退出 has no focus: dropped
        }
        if (ticks < 3) return;
        switch (c.Stop) {
          case Escape:
            QTest::keyClick(realisation.Window(), Qt::Key_Escape);
            break;
          case ExitClicked:
            QTest::mouseClick(exit, Qt::LeftButton);
            break;
          case ExitBySpace:
            exit->setFocus();
            QTest::keyClick(exit, Qt::Key_Space);
            break;
        }
      });
      prod.start(50);
      QTest::mouseClick(realisation.WidgetOf(*form.BtnOK), Qt::LeftButton);
      prod.stop();

      EXPECT_TRUE(progress.contains("alice on host elsewhere")) << progress.toStdString();
      EXPECT_TRUE(progress.contains(QString::fromUtf8("还剩 "))) << progress.toStdString();
      EXPECT_TRUE(exitEnabled);
      EXPECT_EQ(FAnswerer.Answered(), 0);
      EXPECT_TRUE(FAnswerer.Unexpected().empty());
      EXPECT_TRUE(form.chk01->Checked());
      EXPECT_EQ(form.Closed(), c.Closes);
      EXPECT_EQ(realisation.Window()->isVisible(), !c.Closes);
      EXPECT_TRUE(form.BtnOK->Enabled());
      EXPECT_EQ(form.lbl02->Caption(), "");
    });
  }
  EXPECT_EQ(FDatabase.Query("select * from JSKKCA order by 1, 2, 3"), before);
}

// A wait that runs out is one warning box in both languages naming the holder and the database,
// whose path no line break splits; no failure box follows it.
TEST_F(TWindowTest, ALockTimeoutIsOneWarningBox) {
  const auto before = FDatabase.Query("select * from JSKKCA order by 1, 2, 3");
  TForeignLock alice(FDatabase.Target(), "alice", kRange);
  TRunGuardOptions options;
  options.WaitSeconds = 1;
  RunGuardedWindow(options, [&](TfrmVarnex& form, TQtForm& realisation) {
    EnterRange(form);
    realisation.Flush();
    QString id, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    FAnswerer.Push([&](QWidget& modal) {
      auto& box = dynamic_cast<QMessageBox&>(modal);
      id = box.objectName();
      text = box.text();
      icon = box.icon();
      box.button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(realisation.WidgetOf(*form.BtnOK), Qt::LeftButton);

    EXPECT_EQ(FAnswerer.Answered(), 1);
    EXPECT_TRUE(FAnswerer.Unexpected().empty()) << "a box after the refusal";
    EXPECT_EQ(id, "erphost-busy");
    EXPECT_EQ(icon, QMessageBox::Warning);
    for (const char* part : {"另一个重新过账", "Another re-post holds the ledger", "alice",
                             "re-posting 20261101 to 20261130"}) {
      EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " in " << text.toStdString();
    }
    const QString path = QString::fromStdString(FDatabase.Target()).toHtmlEscaped();
    EXPECT_TRUE(text.contains("<nobr>" + path + "</nobr>")) << text.toStdString();
  });
  EXPECT_EQ(FDatabase.Query("select * from JSKKCA order by 1, 2, 3"), before);
}
