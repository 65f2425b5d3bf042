// The message boxes of the Qt front end: their look by kind, the failure's cause, Chinese buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTextEdit>

#include "app/gui/TQtFrontEnd.h"
#include "host/THostApplication.h"
#include "tests/qt/Patience.h"
#include "tests/qt/TModalAnswerer.h"

TEST(QtMessageBox, LooksByKindAndAFailureShowsItsCause) {
  struct TCase {
    const char* Id;
    QMessageBox::Icon Icon;
    const char* Details;
  };
  const TCase cases[] = {
      {"200221002", QMessageBox::Information, ""},
      {"203031003", QMessageBox::Warning, ""},
      {"263011000", QMessageBox::Warning, ""},
      {"373011000", QMessageBox::Warning, ""},
      {"203021002", QMessageBox::Critical, "no such table: JSKKCA\ndelete JSKKCA where ..."},
  };
  TQtFrontEnd frontEnd;
  TModalAnswerer answerer;
  // Kept from a failure logged before; only the failure's box shows it.
  THostApplication::Instance().LogError("no such table: JSKKCA\ndelete JSKKCA where ...");
  for (const TCase& message : cases) {
    SCOPED_TRACE(message.Id);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString details, ok;
    answerer.Push([&](QWidget& modal) {
      auto& box = dynamic_cast<QMessageBox&>(modal);
      icon = box.icon();
      details = box.detailedText();
      ok = box.button(QMessageBox::Ok)->text();
      box.accept();
    });
    frontEnd.ShowMessage(message.Id, "text");
    EXPECT_EQ(icon, message.Icon);
    EXPECT_EQ(details.toStdString(), message.Details);
    EXPECT_EQ(ok, QString::fromUtf8("确定"));
  }
  THostApplication::Instance().LogError("");
  EXPECT_TRUE(answerer.Unexpected().empty());
}

// A failure's details, a long statement among them, can be read whole: the box with its details
// shown lies inside the screen (at any scale: the test runs at 1 and, on X, at 2), it can be
// resized, and its lines break between words.
TEST(QtMessageBox, AFailuresDetailsAreResizableAndTheBoxStaysOnTheScreen) {
  std::string statement = "insert into JSKKCA (";
  for (int i = 1; i <= 60; ++i) statement += (i > 1 ? ", KCA0" : "KCA0") + std::to_string(10 + i);
  statement += ") values (...)";
  std::string cause = "no such column: KCA099\n" + statement;
  for (int i = 0; i < 40; ++i) cause += "\nat line " + std::to_string(i);
  THostApplication::Instance().LogError(cause);
  TQtFrontEnd frontEnd;
  TModalAnswerer answerer;
  bool checked = false;
  answerer.Push([&](QWidget& modal) {
    auto& box = dynamic_cast<QMessageBox&>(modal);
    QAbstractButton* more = nullptr;
    for (QAbstractButton* button : box.buttons()) {
      if (box.buttonRole(button) == QMessageBox::ActionRole) more = button;
    }
    ASSERT_NE(more, nullptr);
    more->click();
    auto* details = box.findChild<QTextEdit*>();
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return details->isVisible(); }, kPatienceMs));
    // On X the window manager places the grown box when it gets to it, not at the call.
    const QRect free = box.screen()->availableGeometry().adjusted(-1, -1, 1, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return free.contains(box.frameGeometry()); }, kPatienceMs))
        << box.frameGeometry().x() << "," << box.frameGeometry().y() << " "
        << box.frameGeometry().width() << "x" << box.frameGeometry().height() << " on "
        << free.width() << "x" << free.height();
    EXPECT_EQ(details->wordWrapMode(), QTextOption::WordWrap);
    const QSize before = details->size();
    box.resize(box.width() - 30, box.height() - 30);
    // On X the new size arrives when the server confirms it, not at the call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return details->size() != before; }, kPatienceMs))
        << "the details do not follow the box";
    checked = true;
    box.accept();
  });
  frontEnd.ShowMessage("203021002", "text");
  THostApplication::Instance().LogError("");
  EXPECT_TRUE(checked);
  EXPECT_TRUE(answerer.Unexpected().empty());
}
