// erphost's commands as data: each one's name, synopsis, summary and example, and the exit
// statuses each can end with. The help, the manual pages and the completions are made from them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/cli/CommandLineSpec.h"

struct TCommandInfo {
  const char* Name;
  const char* Synopsis;
  const char* Summary;
  const char* Example;
};

inline constexpr std::array<TCommandInfo, 7> kCommands{{
    {"init", "erphost init --db DB [--demo [--lines N]]",
     "Creates the suite's tables in DB (kept when they exist); --demo also writes the demo "
     "company.",
     "erphost init --db demo.sqlite --demo --lines 2000"},
    {"repost", "erphost repost --db DB (--from YYYYMMDD --to YYYYMMDD | --open-months) [options]",
     "Re-posts the loan-out movement ledger JSKKCA for a date range, as the window's run button "
     "does.",
     "erphost repost --db demo.sqlite --from 20261101 --to 20261231 --kinds 43,44"},
    {"launch", "erphost launch --db DB [--param NAME=VALUE]... [options]",
     "Starts the job as a sibling job of the suite would: unattended when the parameters ask for "
     "it.",
     "erphost launch --db demo.sqlite --param _ParamValue1=QZLUB04 \\\n"
     "    --param _ParamValue2=20261101 --param _ParamValue3=20261231"},
    {"gui", "erphost gui --db DB [options]", "Shows the job's window on screen.",
     "erphost gui --db demo.sqlite --screenshot window.png"},
    {"check", "erphost check --db DB (--from YYYYMMDD --to YYYYMMDD | --open-months) [options]",
     "Shows what a re-post of the range would change in the ledger, changing nothing; exits 0 "
     "when the ledger is right, 3 when it differs.",
     "erphost check --db demo.sqlite --from 20261101 --to 20261231 --format csv --limit 0"},
    {"repair", "erphost repair --db DB (--from YYYYMMDD --to YYYYMMDD | --open-months) [options]",
     "Makes the ledger of the range what a re-post would leave, writing only the rows that "
     "differ, in one short transaction.",
     "erphost repair --db demo.sqlite --from 20261101 --to 20261231 --dry-run"},
    {"history", "erphost history [--db DB] [--show ID] [--format text|csv|json]",
     "Lists the runs kept in the history, newest first: when, command, range, outcome, rows and "
     "duration; --show ID prints one run's report.",
     "erphost history --db demo.sqlite"},
}};

// The command named `name`; null when there is none.
const TCommandInfo* FindCommand(const std::string& name);
// The words that may begin a command line: the commands, help and the options before them.
std::vector<std::string> TopLevelWords();

inline constexpr const char* kDbNote =
    "DB is an SQLite file path, a postgresql:// URI, an odbc: connection string, a mariadb:// "
    "URI, or @NAME, a database that a config file names; without --db, ERPHOST_DB gives it.";

// Each status names the commands that can end with it, as each option names those that take it.
struct TExitStatusInfo {
  TExitStatusSpec Status;
  std::array<const char*, kCommands.size()> Commands;  // the rest null
};

inline constexpr std::array<TExitStatusInfo, 8> kExitStatuses{{
    {{"0", "done"}, {"init", "repost", "launch", "gui", "check", "repair", "history"}},
    {{"1", "the run failed, or erphost could not go on"},
     {"init", "repost", "launch", "gui", "check", "repair", "history"}},
    {{"2", "a check of the window refused the run"}, {"repost", "launch", "check", "repair"}},
    {{"3", "check or repair --dry-run found the ledger differs"}, {"check", "repair"}},
    {{"64", "bad usage"}, {"init", "repost", "launch", "gui", "check", "repair", "history"}},
    {{"74", "the command did its work but its --report could not be written"},
     {"repost", "launch", "check", "repair"}},
    // The window shows a busy ledger in a box and stays open.
    {{"75", "another run holds the ledger's lock"}, {"repost", "launch", "repair"}},
    // The window keeps the signals' default actions.
    {{"130, 143 or 129", "Ctrl-C, SIGTERM or SIGHUP (a closed terminal) stopped the run"},
     {"repost", "launch", "check", "repair"}},
}};

// The statuses `command` can end with.
std::vector<TExitStatusSpec> ExitStatusesOf(const std::string& command);
// "Exit statuses: 0 done, 1 the run failed, ... ." for the help's footer.
std::string ExitStatusSentence();
