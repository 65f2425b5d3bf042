// `erphost check`: what a re-post of the range would change, changing nothing.
#include <iostream>

#include "app/Commands.h"
#include "app/TExitStatus.h"

int RunCheck(const TOptions& options) {
  (void)options;
  std::cerr << "erphost: check is not built yet\n";
  return ExitFailed;
}
