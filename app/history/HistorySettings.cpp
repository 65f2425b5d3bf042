// The history's folder and bounds from the environment.
#include "app/history/HistorySettings.h"

#include <cstdlib>
#include <filesystem>

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// A whole number from 0 to `most` in decimal digits; -1 when it is none.
int Bound(const std::string& text, int most) {
  if (text.empty() || text.size() > 9) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value <= most ? value : -1;
}

void ReadBound(const char* name, int most, int& bound, std::string& problem) {
  const std::string text = Variable(name);
  if (text.empty()) return;
  const int value = Bound(text, most);
  if (value >= 0) {
    bound = value;
  } else if (problem.empty()) {
    problem = std::string(name) + " '" + text + "' is not a whole number from 0 to " +
              std::to_string(most) + "; " + std::to_string(bound) + " stands";
  }
}

}  // namespace

THistorySettings HistorySettings() {
  THistorySettings settings;
  ReadBound("ERPHOST_HISTORY_RUNS", 1'000'000, settings.Runs, settings.Problem);
  ReadBound("ERPHOST_HISTORY_DAYS", 100'000, settings.Days, settings.Problem);
  // systemd may name several state directories, separated by colons; ours is the first.
  const std::string state = Variable("STATE_DIRECTORY");
  const std::string xdg = Variable("XDG_STATE_HOME");
  const std::string home = Variable("HOME");
  // A relative XDG_STATE_HOME is to be ignored, as the XDG base directory rules say.
  if (!state.empty()) {
    settings.Folder = state.substr(0, state.find(':')) + "/runs";
  } else if (!xdg.empty() && xdg.front() == '/') {
    settings.Folder = xdg + "/erphost/runs";
  } else if (!home.empty()) {
    settings.Folder = home + "/.local/state/erphost/runs";
  }
  return settings;
}

std::vector<std::string> HistoryFoldersToRead(const THistorySettings& settings) {
  std::vector<std::string> folders;
  if (!settings.Folder.empty()) folders.push_back(settings.Folder);
  std::error_code error;
  if (settings.Folder.empty() ||
      !std::filesystem::equivalent(settings.Folder, kServiceHistoryFolder, error)) {
    if (settings.Folder != kServiceHistoryFolder) folders.emplace_back(kServiceHistoryFolder);
  }
  return folders;
}
