// The command line of erphost, parsed and checked.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TOptions {
  std::string Command;   // init, repost, launch, gui, check, repair, history; empty with Help or
                         // Version alone
  bool Help = false;     // print the help of Command (all commands when it is empty)
  bool Version = false;  // print the versions of erphost and the libraries it runs with
  std::string Db;
  bool Demo = false;
  int64_t Lines = 10000;
  std::string From, To;
  // The range is the open months, read from the database's closing year-month.
  bool OpenMonths = false;
  // Document kinds to tick, as type codes ("43", "44", "33").
  std::vector<std::string> Kinds{"43", "44", "33"};
  std::string User;  // empty: the login name of the process
  bool Quiet = false;
  std::string TraceSql;
  std::string Plugin;  // empty: TPlugin::DefaultPath()
  std::vector<std::pair<std::string, std::string>> Params;
  std::string Screenshot;
  bool Atomic = false;          // the whole run in one transaction
  int WaitSeconds = 30;         // how long to wait for another run's lock on the ledger
  bool ReadCache = true;        // false: every read goes to the database
  std::string Report;           // a JSON report of the run; empty: none
  std::string Format = "text";  // check: text, csv or json
  int Limit = 20;               // check: differences shown at most; 0 shows none
  bool DryRun = false;          // repair: compute and show, apply nothing
  std::string Show;             // history: the run whose report to print; empty lists them
  bool Repair = false;          // launch: the unattended run as a repair of its range
};

// Raises EUsageError naming the option or value at fault.
TOptions ParseOptions(const std::vector<std::string>& args);
// The help of `command`, every option explained; an empty command gives the overview.
std::string HelpText(const std::string& command = "");
// One line for a refused command line `args`: its command's synopsis and where help is.
std::string UsageHint(const std::vector<std::string>& args);
