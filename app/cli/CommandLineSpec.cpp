// erphost's command line as data, read from the declarations themselves.
#include "app/cli/CommandLineSpec.h"

#include <algorithm>

#include "app/cli/CommandTable.h"
#include "app/cli/TCommandLine.h"

namespace {

// The help as CLI11 holds it, wrapped for the terminal, back in one line.
std::string Unwrapped(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Gives one spec for each long name, so an option without any, such as a positional one, is left
// out. `command` is empty for the options before any command.
std::vector<TOptionSpec> OptionSpecs(const TCommandLine& line, const CLI::App& app,
                                     const std::string& command) {
  std::vector<TOptionSpec> specs;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& longName : option->get_lnames()) {
      TOptionSpec spec;
      spec.Name = "--" + longName;
      // A name already listed is skipped, so the first declaration wins.
      if (std::any_of(specs.begin(), specs.end(),
                      [&](const TOptionSpec& s) { return s.Name == spec.Name; })) {
        continue;
      }
      if (!option->get_snames().empty()) spec.ShortName = "-" + option->get_snames().front();
      // An option that may stand without a value counts as a flag too, and its ValueName stays
      // empty.
      const bool flag = line.IsFlag(command, spec.Name) || option->get_expected_min() == 0;
      if (!flag) spec.ValueName = option->get_type_name();
      spec.Help = Unwrapped(option->get_description());
      spec.Repeatable = line.IsRepeatable(spec.Name);
      // Goes by the value name set above, so a flag is never a file, and an option that takes a
      // path must use one of these three names.
      spec.File = spec.ValueName == "FILE" || spec.ValueName == "DB" || spec.ValueName == "PATH";
      if (const TChoices* choices = line.ChoicesOf(spec.Name)) {
        spec.Choices = choices->Values;
        spec.ChoiceList = choices->List;
      }
      specs.push_back(spec);
    }
  }
  return specs;
}

}  // namespace

TCommandLineSpec CommandLineSpec() {
  // Nothing is parsed into these options; the command line is built only to read its declarations.
  TOptions options;
  TCommandLine line(options);
  TCommandLineSpec spec;
  spec.Description = line.App().get_description();
  spec.DbNote = kDbNote;
  spec.Options = OptionSpecs(line, line.App(), "");
  for (const TCommandInfo& info : kCommands) {
    spec.Commands.push_back({info.Name, info.Synopsis, info.Summary, info.Example,
                             OptionSpecs(line, line.Command(info.Name), info.Name),
                             ExitStatusesOf(info.Name)});
  }
  // Taken from the whole table, whichever commands a status belongs to.
  for (const TExitStatusInfo& info : kExitStatuses) spec.ExitStatuses.push_back(info.Status);
  return spec;
}
