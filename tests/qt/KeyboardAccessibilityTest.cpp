// The window without a mouse: Enter on the buttons, and what assistive technology reads of it.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include "host/TkqDateEdit.h"
#include "platform/TBitBtn.h"
#include "platform/TGauge.h"
#include "platform/TLabel.h"
#include "tests/qt/Patience.h"
#include "tests/qt/TWindowTest.h"

namespace {

// Every accessible object under `object`, depth first.
void Collect(QAccessibleInterface* object, std::vector<QAccessibleInterface*>& all) {
  if (object == nullptr) return;
  all.push_back(object);
  for (int i = 0; i < object->childCount(); ++i) Collect(object->child(i), all);
}

}  // namespace

// Enter presses the button that has the focus, and 运行 from anywhere else on the form.
TEST_F(TWindowTest, EnterPressesTheFocusedButtonElseTheDefaultOne) {
  struct TCase {
    const char* Focus;
    const char* Message;  // empty: no run, the window closed
  };
  const TCase cases[] = {
      {"BtnOK", "200221002"},
      {"edDate02", "200221002"},
      {"chk01", "200221002"},
      {"BtnExit", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Focus);
    RunWindow([&](TfrmVarnex& form, TQtForm& realisation) {
      form.edDate01->SetText("20261101");
      form.edDate02->SetText("20261130");
      realisation.Flush();
      EXPECT_TRUE(qobject_cast<QAbstractButton*>(realisation.WidgetOf(*form.BtnOK)) != nullptr);
      auto& control = dynamic_cast<TControl&>(*form.FindComponent(c.Focus));
      QWidget* focus = realisation.WidgetOf(control);
      if (auto* line = PartOf<QLineEdit>(realisation, control)) focus = line;
      ASSERT_TRUE(QTest::qWaitForWindowActive(realisation.Window(), kPatienceMs));
      focus->setFocus();
      ASSERT_EQ(QApplication::focusWidget(), focus);
      QString shown;
      if (*c.Message != '\0') {
        FAnswerer.Push([&](QWidget& modal) {
          shown = modal.objectName();
          dynamic_cast<QMessageBox&>(modal).button(QMessageBox::Ok)->click();
        });
      }
      QTest::keyClick(focus, Qt::Key_Return);
      EXPECT_EQ(shown.toStdString(), c.Message);
      EXPECT_EQ(form.Closed(), *c.Message == '\0');
      EXPECT_TRUE(FAnswerer.Unexpected().empty());
    });
  }
}

// Through Qt's accessibility interface, as a screen reader reads it: the date fields and their
// lookups by name (the lookups' tooltips telling F2), the gauges as progress bars with their
// values, and no template of the progress line while it is out of sight.
TEST_F(TWindowTest, AssistiveTechnologyReadsNamesValuesAndNoHiddenTemplate) {
  RunWindow([](TfrmVarnex& form, TQtForm& realisation) {
    realisation.Flush();
    struct TNamed {
      TControl* Control;
      const char* Name;
    };
    for (const TNamed& named :
         {TNamed{form.edDate01, "开始日期"}, TNamed{form.edDate02, "结束日期"}}) {
      SCOPED_TRACE(named.Name);
      auto* edit = QAccessible::queryAccessibleInterface(
          TWindowTest::PartOf<QLineEdit>(realisation, *named.Control));
      ASSERT_NE(edit, nullptr);
      EXPECT_TRUE(edit->text(QAccessible::Name).contains(QString::fromUtf8(named.Name)))
          << edit->text(QAccessible::Name).toStdString();
      auto* lookup = TWindowTest::PartOf<QToolButton>(realisation, *named.Control);
      auto* button = QAccessible::queryAccessibleInterface(lookup);
      EXPECT_EQ(button->role(), QAccessible::Button);
      EXPECT_TRUE(button->text(QAccessible::Name).contains(QString::fromUtf8(named.Name)));
      EXPECT_TRUE(lookup->toolTip().contains("F2")) << lookup->toolTip().toStdString();
    }

    form.Gauge2->SetMaxValue(3);
    form.Gauge2->SetProgress(2);
    realisation.Flush();
    for (TGauge* gauge : {form.Gauge1, form.Gauge2}) {
      auto* bar = QAccessible::queryAccessibleInterface(realisation.WidgetOf(*gauge));
      ASSERT_NE(bar, nullptr);
      EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
      EXPECT_FALSE(bar->text(QAccessible::Name).isEmpty());
      ASSERT_NE(bar->valueInterface(), nullptr);
      EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), gauge->Progress());
      EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), gauge->MaxValue());
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(realisation.WidgetOf(*form.Gauge2))
                  ->text(QAccessible::Value),
              QString::number(form.Gauge2->PercentDone()) + "%");

    std::vector<QAccessibleInterface*> all;
    Collect(QAccessible::queryAccessibleInterface(realisation.Window()), all);
    for (QAccessibleInterface* object : all) {
      if (object->state().invisible) continue;
      EXPECT_FALSE(object->text(QAccessible::Name).contains("%s"))
          << object->text(QAccessible::Name).toStdString();
    }
    // Once the run's area shows, so does the progress line.
    form.SetHeight(form.Height() + 40);
    realisation.Flush();
    EXPECT_TRUE(realisation.WidgetOf(*form.lbl02)->isVisibleTo(realisation.Window()));
  });
}
