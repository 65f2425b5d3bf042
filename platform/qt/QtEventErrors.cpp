// Errors of event handlers: caught at the Qt boundary and shown.
#include "platform/qt/QtEventErrors.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <string>

#include "platform/qt/QtConvert.h"

namespace {

// Runs an action and turns whatever it throws into text for a modal error box over the active
// window.
void ShowError(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), ToQString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

}  // namespace

void RunGuarded(const std::function<void()>& action) {
  std::string text;
  try {
    action();
    return;
  } catch (const std::exception& error) {
    text = error.what();
  } catch (...) {
    text = "unknown error";
  }
  // Shown after the handlers have ended: `text` is a copy, so it outlives the exception that
  // what() belonged to.
  ShowError(text);
}
