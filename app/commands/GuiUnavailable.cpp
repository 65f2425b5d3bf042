// `erphost gui` in an erphost built without Qt.
#include <iostream>

#include "app/cli/Commands.h"
#include "app/run/TExitStatus.h"

int RunGuiCommand(const TOptions&) {
  std::cerr << "erphost: this erphost was built without Qt\n";
  return ExitFailed;
}

std::string QtRuntimeVersion() {
  return {};
}
