// erphost: the host program that runs the loan-out ledger re-post job.
#include <iostream>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/EUsageError.h"
#include "app/TExitStatus.h"
#include "app/TOptions.h"

int main(int argc, char** argv) {
  TOptions options;
  try {
    options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const EUsageError& error) {
    std::cerr << "erphost: " << error.what() << '\n' << UsageText();
    return ExitUsage;
  }
  if (options.Help) {
    std::cout << UsageText();
    return ExitDone;
  }
  try {
    if (options.Command == "init") return RunInit(options);
    if (options.Command == "repost") return RunRepost(options);
    if (options.Command == "launch") return RunLaunch(options);
    if (options.Command == "check") return RunCheck(options);
    return RunGuiCommand(options);
  } catch (const std::exception& error) {
    std::cerr << "erphost: " << error.what() << '\n';
    return ExitFailed;
  }
}
