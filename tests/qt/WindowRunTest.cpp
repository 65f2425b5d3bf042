// Using the window with mouse and keys: the run button, Esc, the close box, the calendar lookup.
#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <set>

#include "host/Libplugin.h"
#include "host/TFormClass.h"
#include "host/TkqCheckBox.h"
#include "host/TkqDateEdit.h"
#include "platform/TBitBtn.h"
#include "platform/TGauge.h"
#include "tests/qt/Patience.h"
#include "tests/qt/TWindowTest.h"
#include "tests/support/THostScope.h"

namespace {

// Records the gauge's state each time its widget is painted.
class TPaintRecorder : public QObject {
 public:
  // The widget does not own the recorder. Qt drops an event filter when the filter object is
  // destroyed, so a recorder on the stack may end before its widget does.
  TPaintRecorder(QWidget* widget, std::function<void()> record) : FRecord(std::move(record)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    // The filter sees the event before the widget does, so the record is taken just ahead of the
    // drawing. Returning false lets the widget paint as usual.
    if (event->type() == QEvent::Paint) FRecord();
    return false;
  }

 private:
  std::function<void()> FRecord;
};

// What a run changes in the window: its height and whether the two buttons can be used. Taken
// during the run, at its message and after it, so the three moments can be compared.
struct TWindowState {
  int ClientHeight = 0;
  bool RunEnabled = true, ExitEnabled = true;
};

TWindowState StateOf(TfrmVarnex& form, TQtForm& realisation) {
  return {realisation.Window()->height(), realisation.WidgetOf(*form.BtnOK)->isEnabled(),
          realisation.WidgetOf(*form.BtnExit)->isEnabled()};
}

// Colour without alpha; the pixels compared with it are masked with 0xFFFFFF first.
constexpr QRgb kNavy = 0x000080;

// Keys sent to QApplication::focusWidget() need an active window, as there is no focus widget
// without one. A failed ASSERT_ here marks the test as failed but returns only from this helper,
// so the caller goes on.
void ActivateAndFocus(TQtForm& realisation, QWidget* widget) {
  ASSERT_TRUE(QTest::qWaitForWindowActive(realisation.Window(), kPatienceMs));
  widget->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), widget);
}

}  // namespace

TEST_F(TWindowTest, ClickingRunShowsTheProgressMovesTheGaugesAndRestoresTheWindow) {
  RunWindow([this](TfrmVarnex& form, TQtForm& realisation) {
    realisation.SetPaintInterval(std::chrono::microseconds(0));  // every repaint shows
    QTest::keyClicks(PartOf<QLineEdit>(realisation, *form.edDate01), "20261101");
    QTest::keyClicks(PartOf<QLineEdit>(realisation, *form.edDate02), "20261130");
    ASSERT_EQ(form.edDate01->GetText(), "20261101");
    ASSERT_EQ(form.edDate02->GetText(), "20261130");

    // Declared ahead of the recorders, which write to them by reference on each paint.
    std::vector<int> rowsPainted, passesPainted;
    std::vector<TWindowState> whilePainting;
    TPaintRecorder rows(realisation.WidgetOf(*form.Gauge1), [&] {
      rowsPainted.push_back(form.Gauge1->Progress());
      whilePainting.push_back(StateOf(form, realisation));
    });
    TPaintRecorder passes(realisation.WidgetOf(*form.Gauge2),
                          [&] { passesPainted.push_back(form.Gauge2->Progress()); });

    QString message;
    TWindowState atMessage;
    QImage pictureAtMessage;
    // Queued before the click, because the run opens its message box while the click is being
    // handled. The state and picture are taken before OK is pressed, while the box still holds up
    // the run.
    FAnswerer.Push([&](QWidget& modal) {
      auto& box = dynamic_cast<QMessageBox&>(modal);
      message = box.text();
      atMessage = StateOf(form, realisation);
      pictureAtMessage = realisation.Render();
      box.button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(realisation.WidgetOf(*form.BtnOK), Qt::LeftButton);
    QApplication::processEvents();

    EXPECT_EQ(FAnswerer.Answered(), 1);
    EXPECT_TRUE(message.contains(QString::fromUtf8("重新过账完成"))) << message.toStdString();
    ASSERT_FALSE(whilePainting.empty());
    for (const TWindowState& state : whilePainting) {
      // The window is 253 high while the progress shows and 213 otherwise, so the progress area
      // takes the lowest 40 pixels.
      EXPECT_EQ(state.ClientHeight, 253);
      EXPECT_FALSE(state.RunEnabled);
      EXPECT_FALSE(state.ExitEnabled);
    }
    // Each of the six loan-out lines repaints with the rows done before it; the pass gauge
    // counts the passes.
    const std::set<int> rowValues(rowsPainted.begin(), rowsPainted.end());
    // Sets are compared instead of sequences, so extra repaints with the same value do no harm;
    // only a value that was never painted fails.
    for (int row = 0; row <= 5; ++row) EXPECT_TRUE(rowValues.count(row)) << "row " << row;
    const std::set<int> passValues(passesPainted.begin(), passesPainted.end());
    for (int pass = 0; pass <= 2; ++pass) EXPECT_TRUE(passValues.count(pass)) << "pass " << pass;

    // The message comes while the run still holds the window; both gauges stand full in navy.
    EXPECT_EQ(atMessage.ClientHeight, 253);
    EXPECT_FALSE(atMessage.RunEnabled);
    // An ASSERT_, since the pixel reads below at rows 231 and 244 need a picture of that height.
    // Both rows lie beneath 213, in the part that shows only during a run.
    ASSERT_EQ(pictureAtMessage.height(), 253);
    EXPECT_EQ(pictureAtMessage.pixel(3, 231) & 0xFFFFFF, kNavy);
    EXPECT_EQ(pictureAtMessage.pixel(3, 244) & 0xFFFFFF, kNavy);

    const TWindowState after = StateOf(form, realisation);
    EXPECT_EQ(after.ClientHeight, 213);
    EXPECT_TRUE(after.RunEnabled);
    EXPECT_TRUE(after.ExitEnabled);
    EXPECT_EQ(FDatabase.Query("select count(*) from JSKKCA").at(0).at(0), "8");
  });
}

// Each way of closing gets a window of its own. The checks stand inside the body because RunWindow
// closes the form itself afterwards, which would make them pass regardless.
TEST_F(TWindowTest, EscapeAndTheCloseBoxCloseTheWindow) {
  for (bool byEscape : {true, false}) {
    SCOPED_TRACE(byEscape ? "Esc" : "close box");
    RunWindow([this, byEscape](TfrmVarnex& form, TQtForm& realisation) {
      if (byEscape) {
        // The key goes to a focused check box, not to the window, so Esc has to work from a child
        // control.
        ActivateAndFocus(realisation, realisation.WidgetOf(*form.chk01));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      } else {
        realisation.Window()->close();
      }
      EXPECT_TRUE(form.Closed());
      EXPECT_FALSE(realisation.Window()->isVisible());
      EXPECT_TRUE(FAnswerer.Unexpected().empty());
    });
  }
}

// No window action is set here, so DsPlugIn stays in the window's own loop until the window
// closes. The timer has to be started before that call.
TEST_F(TWindowTest, OnItsOwnTheWindowRunsUntilItIsClosed) {
  THostScope scope(FDatabase.MakeSession(), FFrontEnd);
  const QString caption = QString::fromUtf8("重新过账-借出异动明细档");
  bool wasShown = false;
  // Once the window's loop runs, a person presses Esc in it.
  QTimer::singleShot(50, [&] {
    // There is no form at hand outside RunWindow, so the window is found by its caption among the
    // visible top-level widgets.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isVisible() && window->windowTitle() == caption) {
        wasShown = true;
        QTest::keyClick(window, Qt::Key_Escape);
      }
    }
  });
  EXPECT_EQ(DsPlugIn(ClassOf<TfrmVarnex>("TfrmVarnex"), 0, ""), 0);
  EXPECT_TRUE(wasShown);
}

TEST_F(TWindowTest, TabGoesThroughTheFieldsTheKindsAndTheButtonsInTheirOrder) {
  RunWindow([](TfrmVarnex& form, TQtForm& realisation) {
    const std::vector<QWidget*> order{PartOf<QLineEdit>(realisation, *form.edDate01),
                                      PartOf<QLineEdit>(realisation, *form.edDate02),
                                      realisation.WidgetOf(*form.chk01),
                                      realisation.WidgetOf(*form.chk02),
                                      realisation.WidgetOf(*form.chk03),
                                      realisation.WidgetOf(*form.BtnOK),
                                      realisation.WidgetOf(*form.BtnExit)};
    ActivateAndFocus(realisation, order.front());
    // Seven Tabs for seven widgets: steps 1 to 6 reach order[1] to order[6], and step 7 gives 7 %
    // 7 = 0, which checks that the focus wraps round to the first date.
    for (size_t i = 1; i <= order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), order[i % order.size()]) << "step " << i;
    }
  });
}

// Each case checks the date the calendar opens on, then picks 15 November 2026. An empty edit
// opens on today's date.
TEST_F(TWindowTest, TheLookupOfADateEditPutsTheChosenDateIntoIt) {
  struct TCase {
    const char* How;
    bool ByButton;
    const char* Before;
    QDate OpensOn;
  };
  const TCase cases[] = {
      {"F2 in a filled edit", false, "20261103", QDate(2026, 11, 3)},
      {"F2 in an empty edit", false, "", QDate::currentDate()},
      {"the lookup button", true, "20261231", QDate(2026, 12, 31)},
  };
  for (const TCase& lookup : cases) {
    SCOPED_TRACE(lookup.How);
    RunWindow([&](TfrmVarnex& form, TQtForm& realisation) {
      form.edDate02->SetText(lookup.Before);
      // Brings the text set on the control into its widget before the lookup is used.
      realisation.Flush();
      QDate openedOn;
      // The answerer lasts for the whole test and its count goes on across the cases, so only the
      // increase by one is checked.
      const int answeredBefore = FAnswerer.Answered();
      FAnswerer.Push([&openedOn](QWidget& modal) {
        auto* calendar = modal.findChild<QCalendarWidget*>();
        ASSERT_NE(calendar, nullptr);
        openedOn = calendar->selectedDate();
        calendar->setSelectedDate(QDate(2026, 11, 15));
        dynamic_cast<QDialog&>(modal).accept();
      });
      if (lookup.ByButton) {
        QTest::mouseClick(PartOf<QToolButton>(realisation, *form.edDate02), Qt::LeftButton);
      } else {
        auto* field = PartOf<QLineEdit>(realisation, *form.edDate02);
        ActivateAndFocus(realisation, field);
        QTest::keyClick(field, Qt::Key_F2);
      }
      EXPECT_EQ(FAnswerer.Answered(), answeredBefore + 1);
      EXPECT_EQ(openedOn, lookup.OpensOn);
      // The control holds the date as plain digits, 20261115, while its line edit shows it with
      // slashes, 2026/11/15; the second form is read only after a flush.
      EXPECT_EQ(form.edDate02->GetText(), "20261115");
      realisation.Flush();
      EXPECT_EQ(PartOf<QLineEdit>(realisation, *form.edDate02)->text(), "2026/11/15");
    });
  }
}

// No answer is queued, so a modal window opened by F2 would be listed in Unexpected(). A check box
// and a button stand for the controls without a lookup.
TEST_F(TWindowTest, F2OutsideTheDateEditsOpensNothing) {
  RunWindow([this](TfrmVarnex& form, TQtForm& realisation) {
    for (TControl* control :
         {static_cast<TControl*>(form.chk02), static_cast<TControl*>(form.BtnOK)}) {
      SCOPED_TRACE(control->Name());
      ActivateAndFocus(realisation, realisation.WidgetOf(*control));
      // A calendar, were one opened, would be answered by rejecting it and counted.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    }
    EXPECT_TRUE(FAnswerer.Unexpected().empty());
    EXPECT_EQ(form.edDate01->GetText(), "");
    EXPECT_FALSE(form.Closed());
  });
}

// The empty case matters because the calendar opens on today's date there: cancelling must leave
// the field empty and not put that date in.
TEST_F(TWindowTest, CancellingTheCalendarKeepsTheDateInTheField) {
  for (const char* before : {"20261103", ""}) {
    SCOPED_TRACE(before);
    RunWindow([&](TfrmVarnex& form, TQtForm& realisation) {
      form.edDate01->SetText(before);
      realisation.Flush();
      // One answer for each round, queued before F2 is pressed. If it were missing, the calendar
      // would count as unexpected and the check below would fail.
      FAnswerer.Push([](QWidget& modal) { dynamic_cast<QDialog&>(modal).reject(); });
      auto* field = PartOf<QLineEdit>(realisation, *form.edDate01);
      ActivateAndFocus(realisation, field);
      QTest::keyClick(field, Qt::Key_F2);
      EXPECT_TRUE(FAnswerer.Unexpected().empty());
      EXPECT_EQ(form.edDate01->GetText(), before);
    });
  }
}
