// erphost's zsh completion, written as a completion function from the command line's
// declarations.
#include "app/manual/ZshCompletion.h"

#include "app/manual/CompletionHelp.h"

namespace {

// Text inside a single-quoted _arguments spec: quotes closed and reopened, and the characters
// that end a description or a message escaped.
std::string Quoted(const std::string& text) {
  // No outer quotes are added, as the callers place the text between their own: user's [x] becomes
  // user'\''s \[x\].
  std::string out;
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else if (c == '[' || c == ']' || c == ':' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// One _arguments spec: '(-h --help)'{-h,--help}'[help]' for a flag, '--db=[help]:DB:_files'
// for an option with a value (given as --db DB or --db=DB); '*' before one that may repeat.
std::string OptionSpec(const TOptionSpec& option, const std::string& exclusions) {
  std::string names;
  if (!option.ShortName.empty()) {
    const std::string excluded =
        exclusions.empty() ? "(" + option.ShortName + " " + option.Name + ")" : exclusions;
    // The braces stand outside the quotes so that zsh expands them into two specs, one per
    // spelling. The quote opened at the end is closed by the return, as in the branch below.
    names = "'" + excluded + "'{" + option.ShortName + "," + option.Name + "}'";
  } else {
    names = "'" + exclusions + (option.Repeatable ? "*" : "") + option.Name;
  }
  std::string spec = names;
  if (!option.ValueName.empty()) spec += "=";
  spec += "[" + Quoted(CompletionHelp(option.Help)) + "]";
  if (!option.ValueName.empty()) {
    std::string action = " ";  // a date, a number, a name: the message only
    if (option.ChoiceList) {
      // _values -s , completes a comma-separated list, with the option's name, less its hyphens,
      // as the description. Tested before the plain choices, which would complete a single value.
      action = "_values -s , " + option.Name.substr(2) + " " + Joined(option.Choices);
    } else if (!option.Choices.empty()) {
      action = "(" + Joined(option.Choices) + ")";
    } else if (option.File) {
      action = "_files";
    }
    spec += ":" + Quoted(option.ValueName) + ":" + Quoted(action);
  }
  return spec + "'";
}

std::string Arguments(const std::vector<TOptionSpec>& options, const std::string& exclusions,
                      const std::string& indent) {
  std::string text;
  for (const TOptionSpec& option : options) {
    // Each spec starts by continuing the line before it, so with no options nothing is added and
    // the _arguments call stays whole for what the caller appends.
    text += " \\\n" + indent + OptionSpec(option, exclusions);
  }
  return text;
}

std::string CommandList(const TCommandLineSpec& spec, const std::string& indent) {
  std::string text;
  for (const TCommandSpec& command : spec.Commands) {
    // _describe splits an entry at its first unescaped colon, so the name must hold none, while
    // colons in the summary are escaped.
    text += indent + "'" + command.Name + ":" + Quoted(CompletionHelp(command.Summary)) + "'\n";
  }
  return text;
}

}  // namespace

std::string ZshCompletion(const TCommandLineSpec& spec) {
  std::string commandCases;
  for (const TCommandSpec& command : spec.Commands) {
    // The empty exclusions let a command's options be combined, unlike those before the command.
    commandCases += "        " + command.Name + ")\n            _arguments -s" +
                    Arguments(command.Options, "", "                ") +
                    " && ret=0\n            ;;\n";
  }
  // The '*::' spec narrows words to the arguments proper, so $words[1] is the command when its
  // case is chosen. ret stays 1 until a call succeeds, which tells zsh whether anything was found.
  // help is offered as a first word but not after help itself, hence the two arrays.
  return "#compdef erphost\n"
         "# zsh completion for erphost(1): its commands, their options and the values these "
         "take.\n"
         "\n"
         "_erphost() {\n"
         "    local curcontext=$curcontext state state_descr line ret=1\n"
         "    typeset -A opt_args\n"
         "    local -a commands=(\n" +
         CommandList(spec, "        ") +
         "    )\n"
         "    local -a words_first=(\"${commands[@]}\" 'help:print the help of a command')\n"
         "    _arguments -C" +
         Arguments(spec.Options, "(- *)", "        ") +
         " \\\n"
         "        '1: :->command' \\\n"
         "        '*:: :->argument' && ret=0\n"
         "    case $state in\n"
         "    command)\n"
         "        _describe -t commands 'erphost command' words_first && ret=0\n"
         "        ;;\n"
         "    argument)\n"
         "        curcontext=${curcontext%:*:*}:erphost-$words[1]:\n"
         "        case $words[1] in\n"
         "        help)\n"
         "            _describe -t commands 'erphost command' commands && ret=0\n"
         "            ;;\n" +
         commandCases +
         "        esac\n"
         "        ;;\n"
         "    esac\n"
         "    return ret\n"
         "}\n"
         "\n"
         "_erphost \"$@\"\n";
}
