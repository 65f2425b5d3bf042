// Parsing of erphost's command line: the options as TCommandLine declares them, checked together.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cli/CommandTable.h"
#include "app/cli/DidYouMean.h"
#include "app/cli/EUsageError.h"
#include "app/cli/NamedDatabases.h"
#include "app/cli/TCommandLine.h"
#include "app/cli/TOptions.h"
#include "host/LaunchParameters.h"
#include "platform/BlankText.h"

namespace {

// The caller id that starts the unattended run, as the window's start-up compares it.
bool UnattendedCaller(const std::vector<std::pair<std::string, std::string>>& params) {
  std::string caller;
  for (const auto& [name, value] : params) {
    // The last of a name counts, as in LaunchDates.
    if (name == kCallerParameter) caller = value;
  }
  return TrimBlanks(caller) == kUnattendedCaller;
}

bool IsHelp(const std::string& arg) {
  return arg == "--help" || arg == "-h";
}

// `--name=value` for a flag is refused, and `--name=` given an empty value as `--name ""` is.
std::vector<std::string> Normalized(const TCommandLine& line,
                                    const std::vector<std::string>& args) {
  // The command's own word passes through untouched; `args` must not be empty, which ParseOptions
  // has checked by then.
  std::vector<std::string> out{args[0]};
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const size_t equals = arg.find('=');
    // Only words that start with "--" are taken apart, so the NAME=VALUE after --param stays
    // whole.
    if (arg.rfind("--", 0) != 0 || equals == std::string::npos) {
      out.push_back(arg);
      continue;
    }
    const std::string name = arg.substr(0, equals);
    if (line.IsFlag(args[0], name)) throw EUsageError(name + " takes no value");
    // "--kinds=" becomes the two words "--kinds" and "", so the empty value reaches the option's
    // own check.
    if (equals + 1 == arg.size()) {
      out.push_back(name);
      out.emplace_back();
    } else {
      out.push_back(arg);
    }
  }
  return out;
}

void Parse(TCommandLine& line, const std::vector<std::string>& args) {
  // CLI11's parse of a vector takes its arguments from the back, so they are handed over in
  // reverse.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    line.App().parse(reversed);
  } catch (const CLI::ArgumentMismatch& error) {
    // CLI11 says "--user: 1 required TEXT missing"; the option's name comes first.
    const std::string text = error.what();
    throw EUsageError(text.substr(0, text.find(':')) + " needs a value");
  } catch (const CLI::ParseError& error) {
    throw EUsageError(error.what());
  }
}

}  // namespace

// Works from the outside in: help and version are answered first, so they need no database; then
// the options are parsed and each value checked; then leftovers and repeats are refused; last come
// the rules between options. The first fault found ends it with an EUsageError.
TOptions ParseOptions(const std::vector<std::string>& args) {
  TOptions options;
  if (args.empty()) throw EUsageError("no command given");
  if (args[0] == "help") {
    options.Help = true;
    if (args.size() > 1) {
      if (!FindCommand(args[1])) {
        throw EUsageError("unknown command '" + args[1] + "'" +
                          DidYouMean(args[1], TopLevelWords()));
      }
      options.Command = args[1];
    }
    return options;
  }
  if (IsHelp(args[0])) {
    options.Help = true;
    return options;
  }
  if (args[0] == "--version") {
    options.Version = true;
    return options;
  }
  if (!FindCommand(args[0])) {
    throw EUsageError("unknown command '" + args[0] + "'" + DidYouMean(args[0], TopLevelWords()));
  }
  options.Command = args[0];
  const auto end = std::find(args.begin(), args.end(), "--");
  // Help wins over whatever else is on the line, even an unknown option, but a "-h" after "--" is
  // not a request for it. args[0] is a known command here, so `end` lies beyond it.
  if (std::any_of(args.begin() + 1, end, IsHelp)) {
    options.Help = true;
    return options;
  }

  // The parser's store functions write straight into `options`, so the values are in place once
  // Parse returns.
  TCommandLine line(options);
  // `--from --to 20261231` would take '--to' as the date: an option where a value belongs is
  // a value left out.
  for (size_t i = 1; i + 1 < args.size() && args[i] != "--"; ++i) {
    // Cut at '=', so `--from --to=20261231` is caught as well. An option that comes last with no
    // value is left to Parse.
    const std::string next = args[i + 1].substr(0, args[i + 1].find('='));
    if (line.TakesValue(options.Command, args[i]) && next.starts_with("--") &&
        line.Command(options.Command).get_option_no_throw(next) != nullptr) {
      throw EUsageError(args[i] + " needs a value");
    }
  }
  Parse(line, Normalized(line, args));
  const CLI::App& command = line.Command(options.Command);

  // Unknown words do not fail the parse but are collected, by the command and by the main parser,
  // so that the refusal can be worded here with a suggestion.
  std::vector<std::string> extras = command.remaining();
  for (const std::string& extra : line.App().remaining()) extras.push_back(extra);
  if (!extras.empty()) {
    const std::string& extra = extras.front();
    // A lone "-" counts as an argument. The name is cut at '=' so that the value neither spoils
    // the comparison nor shows up in the message.
    if (extra.rfind("-", 0) == 0 && extra.size() > 1) {
      const std::string name = extra.substr(0, extra.find('='));
      throw EUsageError("unknown option '" + name + "' for " + options.Command +
                        DidYouMean(name, line.OptionNames(options.Command)));
    }
    throw EUsageError("unexpected argument '" + extra + "' for " + options.Command);
  }
  // The parser accepts a repeated option and keeps the last value; count() still tells how often
  // it was given.
  for (const CLI::Option* option : command.get_options()) {
    if (option->count() > 1 && !line.IsRepeatable(option->get_name())) {
      throw EUsageError(option->get_name() + " is given twice");
    }
  }
  // Two values of one parameter would leave the job the last one, silently.
  for (size_t i = 0; i < options.Params.size(); ++i) {
    // --param may be repeated, so the check above lets it by; here each name is compared with
    // those before it.
    for (size_t j = 0; j < i; ++j) {
      if (options.Params[i].first == options.Params[j].first) {
        throw EUsageError("--param " + options.Params[i].first + " is given twice");
      }
    }
  }
  // Tells an option given as "" from one left out, which the stored text cannot. An option that
  // the command does not have counts as not given.
  const auto given = [&](const char* name) {
    const CLI::Option* option = command.get_option_no_throw(name);
    return option != nullptr && option->count() != 0;
  };

  // history reads no database: without --db it lists the runs on every one.
  if (!given("--db") && options.Command != "history") {
    const char* fromEnvironment = std::getenv("ERPHOST_DB");
    // Reached only without --db, whose value the parser has already resolved. The variable goes
    // through the same DatabaseTarget, so "@name" works there too.
    if (fromEnvironment == nullptr || fromEnvironment[0] == '\0') {
      throw EUsageError(options.Command + " needs --db DB, or ERPHOST_DB in the environment");
    }
    options.Db = DatabaseTarget("ERPHOST_DB", fromEnvironment, ConfigFiles());
  }
  if (options.OpenMonths && (given("--from") || given("--to"))) {
    throw EUsageError(std::string("--open-months and ") + (given("--from") ? "--from" : "--to") +
                      " both give the range: give one or the other");
  }
  // Only the unattended run has a range to repair.
  if (options.Repair && !UnattendedCaller(options.Params)) {
    throw EUsageError(
        std::string("--repair repairs the unattended run's range: it needs --param ") +
        kCallerParameter + "=" + kUnattendedCaller);
  }
  if (options.Command == "launch" && options.OpenMonths) {
    for (const auto& [name, value] : options.Params) {
      if (name == kStartParameter || name == kEndParameter) {
        throw EUsageError("--open-months and --param " + name +
                          " both give the range: give one or the other");
      }
    }
    // Only the unattended run reads the dates; any other caller would be handed them for nothing.
    if (!UnattendedCaller(options.Params)) {
      throw EUsageError(std::string("--open-months gives the unattended run its dates: it needs "
                                    "--param ") +
                        kCallerParameter + "=" + kUnattendedCaller);
    }
  }
  if ((options.Command == "repost" || options.Command == "check" || options.Command == "repair") &&
      !options.OpenMonths) {
    // `--from ""` counts as given and passes; the order check below skips empty dates.
    if (!given("--from") || !given("--to")) {
      throw EUsageError(options.Command +
                        " needs --from YYYYMMDD and --to YYYYMMDD, or --open-months");
    }
    // yyyymmdd compares as text in date order.
    if (!options.From.empty() && !options.To.empty() && options.From > options.To) {
      throw EUsageError("--from " + options.From + " is after --to " + options.To);
    }
  }
  if (given("--lines") && !options.Demo) throw EUsageError("--lines goes with --demo");
  return options;
}

// The options are a throwaway: TCommandLine needs an object to bind to, but nothing is parsed. A
// command that FindCommand does not know gets the general help.
std::string HelpText(const std::string& command) {
  TOptions options;
  TCommandLine line(options);
  return FindCommand(command) ? line.Command(command).help() : line.App().help();
}

std::string UsageHint(const std::vector<std::string>& args) {
  // Tested for empty before args[0] is read, since this hint may follow "no command given".
  const TCommandInfo* command = args.empty() ? nullptr : FindCommand(args[0]);
  if (!command) return "usage: erphost COMMAND [options]; 'erphost --help' lists the commands";
  return std::string("usage: ") + command->Synopsis + "; 'erphost " + command->Name +
         " --help' explains every option";
}
