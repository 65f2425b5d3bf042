// What a screen reader gets of the window through Qt's accessibility interface, and the progress
// line that must keep its countdown in sight whoever holds the ledger.
#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <vector>

#include "host/TkqDateEdit.h"
#include "platform/TBitBtn.h"
#include "platform/TLabel.h"
#include "tests/qt/Patience.h"
#include "tests/qt/TForeignLock.h"
#include "tests/qt/TWindowTest.h"

namespace {

QAccessibleInterface* Accessible(QWidget* widget) {
  QAccessibleInterface* object = QAccessible::queryAccessibleInterface(widget);
  EXPECT_NE(object, nullptr);
  return object;
}

// Every accessible object under `object`, depth first.
void Collect(QAccessibleInterface* object, std::vector<QAccessibleInterface*>& all) {
  if (object == nullptr) return;
  all.push_back(object);
  for (int i = 0; i < object->childCount(); ++i) Collect(object->child(i), all);
}

// What the label leaves in sight: its width inside the window.
int VisibleWidth(const QLabel& label) {
  const QWidget* window = label.window();
  return std::min(label.width(), window->width() - label.mapTo(window, QPoint(0, 0)).x());
}

}  // namespace

// The window is a dialog named by its caption, 运行 its default button (the one Enter presses).
TEST_F(TWindowTest, TheWindowIsADialogNamedByItsCaptionWithRunAsItsDefaultButton) {
  RunWindow([](TfrmVarnex& form, TQtForm& realisation) {
    realisation.Flush();
    QAccessibleInterface* window = Accessible(realisation.Window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Dialog);
    EXPECT_EQ(window->text(QAccessible::Name), QString::fromUtf8("重新过账-借出异动明细档"));
    struct TCase {
      TBitBtn* Button;
      bool Default;
    };
    for (const TCase& c : {TCase{form.BtnOK, true}, TCase{form.BtnExit, false}}) {
      SCOPED_TRACE(c.Button->Name());
      QAccessibleInterface* button = Accessible(realisation.WidgetOf(*c.Button));
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->role(), QAccessible::Button);
      EXPECT_EQ(static_cast<bool>(button->state().defaultButton), c.Default);
    }
  });
}

// A date field reads as its meaning and what was entered: nothing when empty, never the
// separators its mask shows; its text interface agrees with its value.
TEST_F(TWindowTest, ADateFieldReadsAsWhatWasEnteredNotItsMask) {
  struct TCase {
    const char* Label;
    const char* Typed;  // into the start date
    const char* Value;
  };
  const TCase cases[] = {
      {"empty", "", ""},
      {"a whole date", "20261101", "2026/11/01"},
      {"a partial date: what was typed, no trailing separators", "20261", "2026/1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    RunWindow([&](TfrmVarnex& form, TQtForm& realisation) {
      ASSERT_TRUE(QTest::qWaitForWindowActive(realisation.Window(), kPatienceMs));
      auto* start = PartOf<QLineEdit>(realisation, *form.edDate01);
      start->setFocus();
      QTest::keyClicks(start, c.Typed);
      realisation.Flush();
      struct TDateField {
        QLineEdit* Line;
        const char* Name;
        QString Value;
      };
      for (const TDateField& field :
           {TDateField{start, "开始日期", QString::fromUtf8(c.Value)},
            TDateField{PartOf<QLineEdit>(realisation, *form.edDate02), "结束日期", QString()}}) {
        SCOPED_TRACE(field.Name);
        QAccessibleInterface* edit = Accessible(field.Line);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->role(), QAccessible::EditableText);
        EXPECT_TRUE(edit->text(QAccessible::Name).startsWith(QString::fromUtf8(field.Name)))
            << edit->text(QAccessible::Name).toStdString();
        EXPECT_EQ(edit->text(QAccessible::Value), field.Value);
        EXPECT_TRUE(edit->state().editable);
        QAccessibleTextInterface* text = edit->textInterface();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->characterCount(), field.Value.size());
        EXPECT_EQ(text->text(0, text->characterCount()), field.Value);
        EXPECT_LE(text->cursorPosition(), text->characterCount());
      }
    });
  }
}

// A label reads as what it shows, or as nothing while it is hidden: never its template. The
// progress line is hidden below the window until a run makes room for it.
TEST_F(TWindowTest, ALabelReadsAsWhatItShowsAndHiddenAsNothing) {
  RunWindow([](TfrmVarnex& form, TQtForm& realisation) {
    realisation.Flush();
    auto* progress = qobject_cast<QLabel*>(realisation.WidgetOf(*form.lbl02));
    ASSERT_NE(progress, nullptr);
    ASSERT_FALSE(progress->isVisibleTo(realisation.Window()));
    EXPECT_EQ(Accessible(progress)->role(), QAccessible::StaticText);
    EXPECT_EQ(Accessible(progress)->text(QAccessible::Name), "");

    std::vector<QAccessibleInterface*> all;
    Collect(Accessible(realisation.Window()), all);
    for (QAccessibleInterface* object : all) {
      for (QAccessible::Text type : {QAccessible::Name, QAccessible::Value}) {
        EXPECT_FALSE(object->text(type).contains("%s")) << object->text(type).toStdString();
      }
    }
    auto* intro = qobject_cast<QLabel*>(realisation.WidgetOf(*form.lbl01));
    EXPECT_EQ(Accessible(intro)->text(QAccessible::Name), intro->text());

    form.SetHeight(form.Height() + 40);
    form.lbl02->SetCaption("进度:43 借出单   单号:LO2611-00235");
    realisation.Flush();
    ASSERT_TRUE(progress->isVisibleTo(realisation.Window()));
    EXPECT_EQ(Accessible(progress)->text(QAccessible::Name), progress->text());
    EXPECT_EQ(progress->text(), QString::fromUtf8("进度:43 借出单   单号:LO2611-00235"));
  });
}

// While a run waits for the lock, the progress line shows the countdown and how to give up
// whole, however long the holder's name; the whole line is its tooltip and what a screen reader
// reads.
TEST_F(TWindowTest, TheLockWaitShowsItsCountdownWholeWhateverTheHoldersLength) {
  struct TCase {
    const char* Label;
    std::string User;
  };
  const TCase cases[] = {
      {"a short name", "alice"},
      {"a long name", "accounting-department-night-shift-" + std::string(40, 'x')},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TForeignLock holder(FDatabase.Target(), c.User, "20261101-20261130");
    TRunGuardOptions options;
    options.WaitSeconds = kPatienceMs / 1000;  // the line's time to show; Esc ends it at once
    RunGuardedWindow(options, [&](TfrmVarnex& form, TQtForm& realisation) {
      form.edDate01->SetText("20261101");
      form.edDate02->SetText("20261130");
      realisation.Flush();
      auto* label = qobject_cast<QLabel*>(realisation.WidgetOf(*form.lbl02));
      QString shown, tip, name;
      int shownWidth = 0, room = 0;
      bool seen = false;
      QTimer look;
      QObject::connect(&look, &QTimer::timeout, [&] {
        if (form.BtnOK->Enabled() || !label->text().contains(QString::fromUtf8("等待"))) return;
        shown = label->text();
        shownWidth = QFontMetrics(label->font()).horizontalAdvance(shown);
        room = VisibleWidth(*label);
        tip = label->toolTip();
        name = Accessible(label)->text(QAccessible::Name);
        seen = label->isVisibleTo(realisation.Window());
        QTest::keyClick(realisation.Window(), Qt::Key_Escape);
      });
      look.start(50);
      QTest::mouseClick(realisation.WidgetOf(*form.BtnOK), Qt::LeftButton);
      look.stop();

      ASSERT_TRUE(seen) << "the wait's line never showed";
      EXPECT_TRUE(shown.contains(QRegularExpression(QString::fromUtf8("还剩 \\d+ 秒（Esc 放弃）"))))
          << shown.toStdString();
      EXPECT_LE(shownWidth, room) << shown.toStdString();
      const QString whole = QString::fromStdString(c.User) + " on host elsewhere";
      EXPECT_TRUE(name.contains(whole)) << name.toStdString();
      if (shown.contains(whole)) {
        EXPECT_EQ(tip, "") << "a tooltip for a line shown whole";
      } else {
        EXPECT_TRUE(tip.contains(whole)) << tip.toStdString();
      }
    });
  }
}
