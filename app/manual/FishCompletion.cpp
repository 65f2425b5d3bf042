// erphost's fish completion, written as `complete` lines from the command line's declarations.
#include "app/manual/FishCompletion.h"

#include "app/manual/CompletionHelp.h"

namespace {

// A fish single-quoted word.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Inside fish's single quotes a backslash escapes just the quote and itself, so no other
    // character needs one: user's becomes 'user\'s'.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// One option of a command (or, with an empty command, before any command); one not to be
// repeated is not offered again once given.
std::string OptionLine(const TOptionSpec& option, const std::string& command) {
  // The condition is fish code, run at completion time; an empty command asks for the place right
  // after erphost.
  std::string condition =
      command.empty() ? "__erphost_no_command" : "__erphost_command_is " + command;
  // fish's -l and -s take names without hyphens: --db gives db, -h gives h. The declared names
  // must start with those hyphens, as substr cuts them without looking.
  const std::string longName = option.Name.substr(2);
  const std::string shortName = option.ShortName.empty() ? "" : option.ShortName.substr(1);
  if (!option.Repeatable) {
    // An absent short name is held by '' so that the word value stays the third argument: --db
    // with a value and no short name gives __erphost_not_given db '' value. Without the '', value
    // would be taken for the short name.
    condition += "; and __erphost_not_given " + longName + " " +
                 (shortName.empty() ? "''" : shortName) +
                 (option.ValueName.empty() ? "" : " value");
  }
  std::string line = "complete -c erphost -n " + Quoted(condition);
  if (!shortName.empty()) line += " -s " + shortName;
  line += " -l " + longName;
  if (!option.ValueName.empty()) {
    // Tested before the plain choices, because a list has Choices too and would otherwise be
    // completed as a single value.
    if (option.ChoiceList) {
      line += " -x -a " + Quoted("(__erphost_list " + Joined(option.Choices) + ")");
    } else if (!option.Choices.empty()) {
      line += " -x -a " + Quoted(Joined(option.Choices));
    } else if (option.File) {
      // -F lifts, for this option, the ban on file names that the script sets for erphost as a
      // whole with -f.
      line += " -r -F";
    } else {
      line += " -x";  // a date, a number, a name: nothing to offer
    }
  }
  return line + " -d " + Quoted(CompletionHelp(option.Help)) + "\n";
}

}  // namespace

std::string FishCompletion(const TCommandLineSpec& spec) {
  // __erphost_list puts the finished part of the list in front of each value, as a candidate has
  // to match the whole value typed: with 43 and 51 to choose from, typing 43,5 makes "43," the
  // given part, so 43,51 is offered and 43 is not.
  std::string text =
      "# fish completion for erphost(1): its commands, their options and the values these "
      "take.\n"
      "\n"
      "function __erphost_no_command\n"
      "    test (count (commandline -opc)) -eq 1\n"
      "end\n"
      "\n"
      "function __erphost_command_is\n"
      "    set -l words (commandline -opc)\n"
      "    test (count $words) -ge 2; and test $words[2] = $argv[1]\n"
      "end\n"
      "\n"
      "# True while the option --$argv[1] (or -$argv[2]) is not on the line; an option taking a\n"
      "# value (argv[3]) just before the cursor does not count, its value is being completed.\n"
      "function __erphost_not_given\n"
      "    set -l words (commandline -opc)\n"
      "    if set -q argv[3]; and contains -- $words[-1] --$argv[1] -$argv[2]\n"
      "        set -e words[-1]\n"
      "    end\n"
      "    for word in $words[2..]\n"
      "        contains -- $word --$argv[1] -$argv[2]; and return 1\n"
      "        string match -q -- \"--$argv[1]=*\" $word; and return 1\n"
      "    end\n"
      "    return 0\n"
      "end\n"
      "\n"
      "# A comma-separated list of the values given, each once: what the list typed so far can\n"
      "# go on with.\n"
      "function __erphost_list\n"
      "    set -l typed (string replace -r -- '^--[a-z-]+=' '' (commandline -ct))\n"
      "    set -l given (string replace -r -- '[^,]*$' '' $typed)\n"
      "    for value in $argv\n"
      "        contains -- $value (string split , -- $given); or echo $given$value\n"
      "    end\n"
      "end\n"
      "\n"
      "# Only what is offered below, files only for the options that take one.\n"
      "complete -c erphost -f\n";
  for (const TCommandSpec& command : spec.Commands) {
    // The name goes in unquoted, so it must be a plain word to fish; the summary may hold quotes.
    text += "complete -c erphost -n __erphost_no_command -a " + command.Name + " -d " +
            Quoted(CompletionHelp(command.Summary)) + "\n";
  }
  // help is added by hand, since the loop above writes just the declared commands.
  text += "complete -c erphost -n __erphost_no_command -a help -d 'print the help of a command'\n";
  for (const TOptionSpec& option : spec.Options) text += OptionLine(option, "");
  std::vector<std::string> names;
  for (const TCommandSpec& command : spec.Commands) names.push_back(command.Name);
  text += "complete -c erphost -n '__erphost_command_is help' -a " + Quoted(Joined(names)) + "\n";
  for (const TCommandSpec& command : spec.Commands) {
    for (const TOptionSpec& option : command.Options) text += OptionLine(option, command.Name);
  }
  return text;
}
