// A message handler in front of Qt's that drops the offscreen platform's notes.
#include "platform/qt/QuietPlatformNotes.h"

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler previousHandler = nullptr;

void DropPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // The offscreen platform notes each window feature it lacks (raise, size hints, ...).
  if (text.startsWith(QLatin1String("This plugin does not support"))) return;
  if (previousHandler != nullptr) previousHandler(type, context, text);
}

}  // namespace

void QuietPlatformNotes() {
  static const bool installed = [] {
    previousHandler = qInstallMessageHandler(DropPlatformNotes);
    return true;
  }();
  (void)installed;
}
