// Text typed into a date field that names no day: kept in sight, marked, and named by the run.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include "host/TkqDateEdit.h"
#include "platform/TBitBtn.h"
#include "tests/qt/Patience.h"
#include "tests/qt/TWindowTest.h"

// Leaving the field keeps what was typed, shows it in a red frame with a tooltip saying why,
// and the run's refusal names the field; a date typed over it clears the mark.
TEST_F(TWindowTest, AnEntryThatIsNoDayStaysMarkedAndTheRefusalNamesItsField) {
  struct TCase {
    const char* Typed;
    const char* Why;
  };
  const TCase cases[] = {
      {"20261345", "is not a day of the calendar"},  // shown as 2026/13/45
      {"202612", "incomplete"},                      // shown as 2026/12/
      {"1101", "incomplete"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    RunWindow([&](TfrmVarnex& form, TQtForm& realisation) {
      ASSERT_TRUE(QTest::qWaitForWindowActive(realisation.Window(), kPatienceMs));
      form.edDate01->SetText("20261101");
      realisation.Flush();
      auto* end = PartOf<QLineEdit>(realisation, *form.edDate02);
      end->setFocus();
      QTest::keyClicks(end, c.Typed);
      const QString typed = end->text();
      // Leaving the field, as Tab does.
      PartOf<QLineEdit>(realisation, *form.edDate01)->setFocus();
      realisation.Flush();

      EXPECT_EQ(end->text(), typed) << "the entry was wiped";
      EXPECT_EQ(form.edDate02->GetText(), "");
      EXPECT_TRUE(end->toolTip().contains(c.Why)) << end->toolTip().toStdString();
      const QImage field = realisation.WidgetOf(*form.edDate02)->grab().toImage();
      EXPECT_EQ(field.pixelColor(0, field.height() / 2), QColor(Qt::red));

      QString refusal;
      FAnswerer.Push([&](QWidget& modal) {
        auto& box = dynamic_cast<QMessageBox&>(modal);
        refusal = box.text();
        box.button(QMessageBox::Ok)->click();
      });
      QTest::mouseClick(realisation.WidgetOf(*form.BtnOK), Qt::LeftButton);
      EXPECT_TRUE(refusal.startsWith(QString::fromUtf8("结束日期"))) << refusal.toStdString();
      EXPECT_EQ(end->text(), typed);

      end->setFocus();
      end->selectAll();
      QTest::keyClicks(end, "20261130");
      PartOf<QLineEdit>(realisation, *form.edDate01)->setFocus();
      realisation.Flush();
      EXPECT_EQ(form.edDate02->GetText(), "20261130");
      EXPECT_EQ(end->toolTip(), "");
      EXPECT_TRUE(FAnswerer.Unexpected().empty());
    });
  }
}
