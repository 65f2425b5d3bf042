// The command line of erphost, parsed and checked.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TOptions {
  std::string Command;  // init, repost, launch, gui; empty with Help
  bool Help = false;
  std::string Db;
  bool Demo = false;
  int64_t Lines = 10000;
  std::string From, To;
  // Document kinds to tick, as type codes ("43", "44", "33").
  std::vector<std::string> Kinds{"43", "44", "33"};
  std::string User;  // empty: the login name of the process
  bool Quiet = false;
  std::string TraceSql;
  std::string Plugin;  // empty: next to erphost, else ../lib
  std::vector<std::pair<std::string, std::string>> Params;
  std::string Screenshot;
  // The whole re-post in one transaction.
  bool Atomic = false;
  // Seconds to wait for another re-post's lock on the ledger.
  int WaitSeconds = 30;
};

// Raises EUsageError naming the option or value at fault.
TOptions ParseOptions(const std::vector<std::string>& args);
std::string UsageText();
// Eight digits yyyymmdd naming a real calendar day.
bool IsCalendarDate(const std::string& text);
