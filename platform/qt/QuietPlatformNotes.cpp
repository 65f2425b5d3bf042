// A message handler in front of Qt's that drops the platform's notes a user can do nothing about.
#include "platform/qt/QuietPlatformNotes.h"

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler previousHandler = nullptr;

void DropPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // The offscreen platform notes each window feature it lacks (raise, size hints, ...).
  if (text.startsWith(QLatin1String("This plugin does not support"))) return;
  // Without a session's runtime folder Qt takes a private one of its own; nothing for a user to do.
  if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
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
