// `erphost gui`: a QApplication, the session, the plug-in and the Qt front end.
#include <QApplication>
#include <clocale>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "app/cli/Commands.h"
#include "app/gui/TQtFrontEnd.h"
#include "app/run/GuardedRun.h"
#include "app/run/TExitStatus.h"
#include "app/run/TGuardedFrontEnd.h"
#include "app/run/THostSetup.h"
#include "app/run/TPlugin.h"
#include "host/TkqDECoder.h"
#include "platform/qt/QuietPlatformNotes.h"

namespace {

// Qt aborts the process when its window system is missing; say so before it tries.
void CheckDisplay() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  const bool needsDisplay =
      platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland");
  if (needsDisplay && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    throw std::runtime_error("no display: set DISPLAY, or use --screenshot");
  }
}

}  // namespace

int RunGuiCommand(const TOptions& options) {
  std::unique_ptr<QApplication> application;
  QuietPlatformNotes();
  if (QApplication::instance() == nullptr) {
    // A picture needs no display, and offscreen it comes out the same everywhere.
    if (!options.Screenshot.empty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    CheckDisplay();
    static int argc = 1;
    static char name[] = "erphost";
    static char* argv[] = {name, nullptr};
    // No display name: the window system would append it to the form's caption.
    application = std::make_unique<QApplication>(argc, argv);
    // QApplication takes the C library's locale from the environment. The numbers a database
    // driver writes as text must stay those every other command reads (PostgreSQL's ODBC driver
    // writes 2.5 as "2,5" in a locale with a decimal comma); the window's own come from QLocale.
    std::setlocale(LC_NUMERIC, "C");
  }
  if (!options.Screenshot.empty()) {
    try {
      TQtFrontEnd::ScreenshotFormat(options.Screenshot);
    } catch (const std::invalid_argument& error) {
      std::cerr << "erphost: " << error.what() << '\n';
      return ExitUsage;
    }
  }
  // The window's own close request ends its loop; the last window closing must not end more.
  QApplication::setQuitOnLastWindowClosed(false);

  TQtFrontEnd frontEnd;
  frontEnd.SetScreenshot(options.Screenshot);
  // Each press of the run button is a run of its own, under the ledger's lock.
  TGuardedFrontEnd guarded(frontEnd);
  TRunGuardOptions guard = GuardOptions(options, "");
  guard.Range = [&guarded] { return guarded.Range(); };
  THostSetup setup(options.Db, options.User, guarded, &guard);
  guarded.Watch(*setup.Guard());
  setup.Session().SetReadCache(options.ReadCache);
  TPlugin plugin(options.Plugin.empty() ? TPlugin::DefaultPath() : options.Plugin);
  plugin.StartPlug(0, "");
  return 0;
}
