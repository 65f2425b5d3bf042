// erphost's command line in CLI11: every option of every command declared once, bound to one
// TOptions. Parsing, the help, the manual pages and the completions all read this one object.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/cli/TOptions.h"

// The commands that take an option, each declared for all of them at once.
using TCommandSet = std::initializer_list<const char*>;

// The values an option takes, alone or as a comma-separated list.
struct TChoices {
  std::vector<std::string> Values;
  bool List = false;
};

// Each parse and each reading of the declarations builds one, bound to the TOptions it fills.
class TCommandLine {
 public:
  explicit TCommandLine(TOptions& options);

  CLI::App& App() { return FApp; }
  CLI::App& Command(const std::string& name) { return *FApp.get_subcommand(name); }
  bool IsFlag(const std::string& command, const std::string& option) const {
    return FFlags.count(command + " " + option) != 0;
  }
  bool IsRepeatable(const std::string& option) const { return FRepeatable.count(option) != 0; }
  const TChoices* ChoicesOf(const std::string& option) const {
    const auto found = FChoices.find(option);
    return found == FChoices.end() ? nullptr : &found->second;
  }
  // The options of `command`, as they are typed.
  std::vector<std::string> OptionNames(const std::string& command) {
    std::vector<std::string> names{"--help"};
    for (const CLI::Option* option : Command(command).get_options()) {
      for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
  }
  // An option of `command` that takes a value.
  bool TakesValue(const std::string& command, const std::string& option) {
    const CLI::Option* found = Command(command).get_option_no_throw(option);
    return found != nullptr && !IsFlag(command, option) && found->get_expected_min() > 0;
  }

 private:
  // Every option of every command, once each.
  void Declare(TOptions& o);
  void Value(TCommandSet commands, const std::string& name, const std::string& valueName,
             const std::string& help, std::function<void(const std::string&)> store);
  // An option that may be given more than once, one value each time.
  void Values(TCommandSet commands, const std::string& name, const std::string& valueName,
              const std::string& help, std::function<void(const std::string&)> store);
  void Flag(TCommandSet commands, const std::string& name, const std::string& help,
            std::function<void()> set);

  CLI::App FApp;
  std::set<std::string> FFlags;
  std::set<std::string> FRepeatable;
  std::map<std::string, TChoices> FChoices;
};
