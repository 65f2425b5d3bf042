// erphost: the host program that runs the loan-out ledger re-post job.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/Commands.h"
#include "app/cli/EUsageError.h"
#include "app/cli/InitHint.h"
#include "app/cli/OutputPath.h"
#include "app/cli/TOptions.h"
#include "app/report/TRunReport.h"
#include "app/run/TExitStatus.h"
#include "app/terminal/JournalStream.h"
#include "app/terminal/StandardStreams.h"
#include "host/db/ServerTarget.h"

namespace {

// A refused command line is quoted back; a connection target in it keeps its password hidden,
// wherever on the line it stood, and so does one from ERPHOST_DB or a config file (`db`).
std::string WithoutSecrets(std::string message, const std::vector<std::string>& args,
                           const std::string& db = "") {
  std::vector<std::string> values = args;
  if (const char* fromEnvironment = std::getenv("ERPHOST_DB")) values.emplace_back(fromEnvironment);
  if (!db.empty()) values.push_back(db);
  for (const std::string& arg : values) {
    const size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    const std::string value = equals == std::string::npos ? arg : arg.substr(equals + 1);
    const TServerTarget read = ReadTarget(value);
    if (read.Server || read.Uri || !read.Problem.empty()) message = ScrubTarget(message, read);
  }
  return message;
}

// A command line refused once it was read still leaves its report, with the outcome "usage",
// and is kept in the history of runs; the report is not written when it is itself the output
// refused, which the caller tells once.
void ReportUsage(const TOptions& options, const std::string& message) {
  const bool overRange =
      options.Command == "repost" || options.Command == "check" || options.Command == "repair";
  if (!overRange && options.Command != "launch") return;
  std::string path = options.Report;
  try {
    RefuseDatabaseOutput("--report", options.Report, options.Db);
    RefuseSharedOutput("--trace-sql", options.TraceSql, "--report", options.Report);
  } catch (const EUsageError&) {
    path.clear();
  }
  try {
    TRunReport report(path, options.Command);
    report.SetTarget(options.Db);
    if (overRange) {
      report.SetRange(options.From, options.To);
      report.SetKinds(options.Kinds);
    }
    report.SetOutcome("usage", ExitUsage, message);
    report.Write();
  } catch (const std::exception& error) {
    std::cerr << "erphost: " << error.what() << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  GuardStandardStreams();
  TellPrioritiesToTheJournal();
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Bad usage as for any other incomplete line, but the whole help is what helps here.
  if (args.empty()) {
    std::cerr << "erphost: no command given\n" << HelpText();
    return ExitUsage;
  }
  TOptions options;
  try {
    options = ParseOptions(args);
  } catch (const EUsageError& error) {
    std::cerr << "erphost: " << WithoutSecrets(error.what(), args) << '\n'
              << UsageHint(args) << '\n';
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
  } catch (const std::exception& error) {
    std::cerr << "erphost: " << error.what() << '\n';
    return ExitFailed;
  }
  try {
    // Before the database is opened, so that a refused run leaves its files as they were.
    RefuseDatabaseOutput("--trace-sql", options.TraceSql, options.Db);
    RefuseDatabaseOutput("--screenshot", options.Screenshot, options.Db);
    RefuseDatabaseOutput("--report", options.Report, options.Db);
    RefuseSharedOutput("--trace-sql", options.TraceSql, "--report", options.Report);
  } catch (const EUsageError& error) {
    const std::string message = WithoutSecrets(error.what(), args, options.Db);
    ReportUsage(options, message);
    std::cerr << "erphost: " << message << '\n' << UsageHint(args) << '\n';
    return ExitUsage;
  } catch (const std::exception& error) {
    std::cerr << "erphost: " << error.what() << '\n';
    return ExitFailed;
  }
  try {
    // Reads no database: --db only picks the runs to list.
    if (options.Command == "history") return RunHistory(options);
  } catch (const std::exception& error) {
    std::cerr << "erphost: " << error.what() << '\n';
    return ExitFailed;
  }
  // Asked before the command, which may create the file.
  const bool needsInit = options.Command != "init" && NeedsInit(options.Db);
  try {
    if (options.Command == "init") return RunInit(options);
    if (options.Command == "repost") return RunRepost(options);
    if (options.Command == "launch") return RunLaunch(options);
    if (options.Command == "check") return RunCheck(options);
    if (options.Command == "repair") return RunRepair(options);
    return RunGuiCommand(options);
  } catch (const EUsageError& error) {
    std::cerr << "erphost: " << WithoutSecrets(error.what(), args, options.Db) << '\n'
              << UsageHint(args) << '\n';
    return ExitUsage;
  } catch (const std::exception& error) {
    std::cerr << "erphost: " << error.what() << '\n';
    if (needsInit) std::cerr << InitHint(options.Db) << '\n';
    return ExitFailed;
  }
}
