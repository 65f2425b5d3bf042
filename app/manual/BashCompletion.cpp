// erphost's bash completion, written as a script from the command line's declarations.
#include "app/manual/BashCompletion.h"

#include <algorithm>
#include <map>

namespace {

// Builds the completion script by setting words and case branches made from the declarations into
// a fixed frame. BashCompletion collects the top-level words and the repeatable options,
// ValueCases writes the branches that complete an option's value, and OptionCases those that give
// a command its options. In the script the value branches come first and return, so options are
// offered only where the previous word awaits no value.
std::string Joined(const std::vector<std::string>& words, const std::string& separator) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
  return text;
}

// The completion of a value, by the kind of value an option takes; one case per option name,
// since an option takes the same values in every command that has it.
std::string ValueCases(const TCommandLineSpec& spec) {
  std::map<std::string, std::string> cases;
  for (const TCommandSpec& command : spec.Commands) {
    for (const TOptionSpec& option : command.Options) {
      // An option without a value gets no branch, so the word after it is completed as a further
      // option.
      if (option.ValueName.empty()) continue;
      std::string body;
      // Tested before the plain choices, because a list has choices too but needs the helper that
      // completes after each comma.
      if (option.ChoiceList) {
        body = "_erphost_list \"" + Joined(option.Choices, " ") + "\"";
      } else if (!option.Choices.empty()) {
        body = "COMPREPLY=($(compgen -W \"" + Joined(option.Choices, " ") + "\" -- \"$cur\"))";
      } else if (option.File) {
        body = "_erphost_files";
      } else {
        body = ":";  // a date, a number, a name: nothing to offer
      }
      // A name met again overwrites its earlier entry, and the map's order keeps the branches
      // sorted by name.
      cases[option.Name] = body;
    }
  }
  std::string text;
  for (const auto& [name, body] : cases) {
    text += "        " + name + ")\n            " + body + "\n            return ;;\n";
  }
  return text;
}

std::string OptionCases(const TCommandLineSpec& spec) {
  std::string text;
  for (const TCommandSpec& command : spec.Commands) {
    std::vector<std::string> names;
    for (const TOptionSpec& option : command.Options) names.push_back(option.Name);
    // A command "x" with the options --a and --b gives the branch x) options="--a --b" ;; in the
    // script.
    text += "        " + command.Name + ") options=\"" + Joined(names, " ") + "\" ;;\n";
  }
  return text;
}

}  // namespace

std::string BashCompletion(const TCommandLineSpec& spec) {
  std::vector<std::string> commands;
  for (const TCommandSpec& command : spec.Commands) commands.push_back(command.Name);
  // "help" is added to this copy only: commands is also what the script offers after "help", where
  // it must not appear.
  std::vector<std::string> topLevel = commands;
  topLevel.emplace_back("help");
  for (const TOptionSpec& option : spec.Options) topLevel.push_back(option.Name);
  std::vector<std::string> repeatable;
  for (const TCommandSpec& command : spec.Commands) {
    for (const TOptionSpec& option : command.Options) {
      // An option that several commands declare is entered once. The script matches names in this
      // list with a space on either side, so --a is not found inside --ab.
      if (option.Repeatable &&
          std::find(repeatable.begin(), repeatable.end(), option.Name) == repeatable.end()) {
        repeatable.push_back(option.Name);
      }
    }
  }

  // The raw string is closed and reopened around each generated part; a closing parenthesis
  // directly before a double quote ends it, so the script's own text must not contain that pair.
  // In _erphost_list the word "a,b,c" splits into given "a,b," and last "c": a and b are no longer
  // offered, and given is put back before each match, since bash replaces the whole word.
  return R"(# bash completion for erphost(1): its commands, their options and the values these take.

# Files, with bash-completion's helper where it is loaded.
_erphost_files() {
    if declare -F _filedir >/dev/null; then
        _filedir
    else
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}

# A comma-separated list of the values $1, each once.
_erphost_list() {
    local given=${cur%"${cur##*,}"} last=${cur##*,} offered="" value
    for value in $1; do
        [[ ,$given, == *,$value,* ]] || offered+=" $value"
    done
    compopt -o nospace 2>/dev/null
    COMPREPLY=($(compgen -P "$given" -W "$offered" -- "$last"))
}

_erphost() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev="" options=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # --name=value arrives as "--name" "=" "value".
    if [[ $cur == "=" ]]; then
        cur=""
    elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W ")" +
         Joined(topLevel, " ") + R"(" -- "$cur"))
        return
    fi
    local command=${COMP_WORDS[1]}
    if [[ $command == help ]]; then
        ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W ")" +
         Joined(commands, " ") + R"(" -- "$cur"))
        return
    fi
    case $prev in
)" + ValueCases(spec) +
         R"(    esac
    case $command in
)" + OptionCases(spec) +
         R"(        *) return ;;
    esac
    # An option given once is not offered again, unless it may be repeated.
    local word i offered=""
    for word in $options; do
        case " )" +
         Joined(repeatable, " ") + R"( " in *" $word "*) offered+=" $word"; continue ;; esac
        for ((i = 2; i < COMP_CWORD; i++)); do
            [[ ${COMP_WORDS[i]} == "$word" ]] && continue 2
        done
        offered+=" $word"
    done
    COMPREPLY=($(compgen -W "$offered" -- "$cur"))
}

complete -F _erphost erphost
)";
}
