// `erphost gui`: a QApplication, the session, the plug-in and the Qt front end.
#include <QApplication>
#include <memory>

#include "app/Commands.h"
#include "app/THostSetup.h"
#include "app/TPlugin.h"
#include "app/gui/TQtFrontEnd.h"
#include "host/TkqDECoder.h"
#include "platform/qt/QuietPlatformNotes.h"

int RunGuiCommand(const TOptions& options) {
  std::unique_ptr<QApplication> application;
  QuietPlatformNotes();
  if (QApplication::instance() == nullptr) {
    // A picture needs no display, and offscreen it comes out the same everywhere.
    if (!options.Screenshot.empty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "erphost";
    static char* argv[] = {name, nullptr};
    application = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromLatin1(name));
  }
  // The window's own close request ends its loop; the last window closing must not end more.
  QApplication::setQuitOnLastWindowClosed(false);

  TQtFrontEnd frontEnd;
  frontEnd.SetScreenshot(options.Screenshot);
  THostSetup setup(options.Db, options.User, frontEnd);
  setup.Session().SetReadCache(options.ReadCache);
  TPlugin plugin(options.Plugin.empty() ? TPlugin::DefaultPath() : options.Plugin);
  plugin.StartPlug(0, "");
  return 0;
}
