// `erphost gui`: the window on screen, when this erphost was built with Qt.
#include <iostream>

#include "app/Commands.h"
#include "app/TExitStatus.h"

#ifdef VARNEX_WITH_QT
#include "app/gui/RunGui.h"
#endif

int RunGuiCommand(const TOptions& options) {
#ifdef VARNEX_WITH_QT
  TGuiOptions gui;
  gui.Db = options.Db;
  gui.User = options.User;
  gui.Plugin = options.Plugin;
  gui.Screenshot = options.Screenshot;
  return RunGui(gui);
#else
  (void)options;
  std::cerr << "erphost: this erphost was built without Qt\n";
  return ExitFailed;
#endif
}
