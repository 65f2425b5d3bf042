// The message boxes of the Qt front end: their look by kind, the failure's cause, Chinese buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

#include "app/gui/TQtFrontEnd.h"
#include "host/THostApplication.h"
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
