// Where erphost keeps the reports of its runs and how many it keeps, read from the environment.
#pragma once

#include <string>
#include <vector>

// The service's history: systemd's StateDirectory=erphost gives /var/lib/erphost.
inline constexpr const char* kServiceHistoryFolder = "/var/lib/erphost/runs";

struct THistorySettings {
  // $STATE_DIRECTORY/runs (the first folder it names), else $XDG_STATE_HOME/erphost/runs, else
  // $HOME/.local/state/erphost/runs; empty when none of them is set.
  std::string Folder;
  int Runs = 1000;  // ERPHOST_HISTORY_RUNS: the newest N kept; 0 keeps none (no history)
  int Days = 90;    // ERPHOST_HISTORY_DAYS: none older; 0 keeps them whatever their age
  // A variable that could not be used (its default then stands), to be told as a warning.
  std::string Problem;

  // Whether a run is to be kept at all.
  bool Keeps() const { return Runs > 0 && !Folder.empty(); }
};

THistorySettings HistorySettings();

// The folders `erphost history` reads: the own one, then the service's where that is another.
std::vector<std::string> HistoryFoldersToRead(const THistorySettings& settings);
