// Looking up erphost's commands and the statuses they end with.
#include "app/cli/CommandTable.h"

#include <algorithm>

// The result points into the constant table, so it stays valid and must not be freed.
const TCommandInfo* FindCommand(const std::string& name) {
  const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                  [&](const TCommandInfo& c) { return name == c.Name; });
  return found == kCommands.end() ? nullptr : &*found;
}

std::vector<std::string> TopLevelWords() {
  // These three are not in kCommands, so they are listed by hand.
  std::vector<std::string> words{"--help", "--version", "help"};
  for (const TCommandInfo& info : kCommands) words.emplace_back(info.Name);
  return words;
}

std::vector<TExitStatusSpec> ExitStatusesOf(const std::string& command) {
  std::vector<TExitStatusSpec> statuses;
  for (const TExitStatusInfo& info : kExitStatuses) {
    // The null test comes first: shorter lists are filled up with nulls, and a std::string must
    // not be compared with one.
    if (std::any_of(info.Commands.begin(), info.Commands.end(),
                    [&](const char* name) { return name != nullptr && command == name; })) {
      statuses.push_back(info.Status);
    }
  }
  return statuses;
}

std::string ExitStatusSentence() {
  std::string text = "Exit statuses:";
  for (const TExitStatusInfo& info : kExitStatuses) {
    const TExitStatusSpec& status = info.Status;
    // The text ends in a colon only before the first status, provided that no Meaning ends in one.
    text += std::string(text.back() == ':' ? " " : ", ") + status.Codes + " " + status.Meaning;
  }
  return text + ".";
}
