// erphost: the host program that runs the loan-out ledger re-post job.
#include <iostream>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/EUsageError.h"
#include "app/OutputPath.h"
#include "app/TExitStatus.h"
#include "app/TOptions.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  TOptions options;
  try {
    options = ParseOptions(args);
  } catch (const EUsageError& error) {
    std::cerr << "erphost: " << error.what() << '\n' << UsageHint(args) << '\n';
    return ExitUsage;
  }
  if (options.Help) {
    std::cout << HelpText(options.Command);
    return ExitDone;
  }
  try {
    if (options.Version) {
      std::cout << VersionText(QtRuntimeVersion());
      return ExitDone;
    }
    // Before the database is opened, so that a refused run leaves its files as they were.
    RefuseDatabaseOutput("--trace-sql", options.TraceSql, options.Db);
    RefuseDatabaseOutput("--screenshot", options.Screenshot, options.Db);
    if (options.Command == "init") return RunInit(options);
    if (options.Command == "repost") return RunRepost(options);
    if (options.Command == "launch") return RunLaunch(options);
    if (options.Command == "check") return RunCheck(options);
    return RunGuiCommand(options);
  } catch (const EUsageError& error) {
    std::cerr << "erphost: " << error.what() << '\n';
    return ExitUsage;
  } catch (const std::exception& error) {
    std::cerr << "erphost: " << error.what() << '\n';
    return ExitFailed;
  }
}
