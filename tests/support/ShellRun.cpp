// A shell command run to its end, for tests that start erphost or a server script.
#include "tests/support/ShellRun.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

TShellRun ShellRun(const std::string& command) {
  TShellRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    run.Output.append(buffer.data(), n);
  const int status = pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
