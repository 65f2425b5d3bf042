// Errors of event handlers: caught at the Qt boundary and shown.
#include "platform/qt/QtEventErrors.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "platform/qt/QtConvert.h"

namespace {

std::function<void(const std::string&)>& Handler() {
  static std::function<void(const std::string&)> handler;
  return handler;
}

void ShowError(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), ToQString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

}  // namespace

void SetEventErrorHandler(std::function<void(const std::string& text)> handler) {
  Handler() = std::move(handler);
}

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
  if (Handler()) {
    Handler()(text);
  } else {
    ShowError(text);
  }
}
