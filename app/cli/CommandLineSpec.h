// erphost's command line as data, read from the declarations that parse it and print --help: what
// the manual pages and the shell completion are made from, so that they cannot disagree with it.
#pragma once

#include <string>
#include <vector>

struct TExitStatusSpec {
  const char* Codes;  // "0", or "130, 143 or 129" for statuses that share a meaning
  const char* Meaning;
};

struct TOptionSpec {
  std::string Name;       // "--kinds"
  std::string ShortName;  // "-h", or empty
  std::string ValueName;  // "43,44,33"; empty for a flag
  std::string Help;       // one paragraph, unwrapped
  bool Repeatable = false;
  bool File = false;                 // the value is a file path (or, for --db, may be one)
  std::vector<std::string> Choices;  // the values it takes; empty: any
  bool ChoiceList = false;           // a comma-separated list of Choices
};

struct TCommandSpec {
  std::string Name;  // "repost"
  std::string Synopsis;
  std::string Summary;
  std::string Example;  // a command line, possibly continued with " \\\n"
  std::vector<TOptionSpec> Options;
  std::vector<TExitStatusSpec> ExitStatuses;  // those this command can end with
};

struct TCommandLineSpec {
  std::string Description;           // what erphost is, one sentence
  std::string DbNote;                // what a DB argument may be
  std::vector<TOptionSpec> Options;  // before any command: --help, --version
  std::vector<TCommandSpec> Commands;
  std::vector<TExitStatusSpec> ExitStatuses;  // of every command
};

TCommandLineSpec CommandLineSpec();
