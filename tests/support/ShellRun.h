// A shell command run to its end, for tests that start erphost or a server script.
#pragma once

#include <string>

struct TShellRun {
  int Status = -1;     // the exit status; -1 when it could not run or did not exit
  std::string Output;  // standard output and standard error together
};

TShellRun ShellRun(const std::string& command);
