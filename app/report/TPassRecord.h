// What one pass of a run did, as the progress printer saw it from the window's controls.
#pragma once

#include <cstdint>
#include <string>

struct TPassRecord {
  enum class TState { NotRun, Done, Failed };

  std::string Kind;     // type code, "43"
  std::string Caption;  // the check box's caption
  // Ledger rows of the kind in the range before the run, which the pass deletes; 0 for a pass
  // that did not run, -1 not counted.
  int64_t Deleted = -1;
  int64_t Rows = 0;     // source rows the pass selected (the row gauge's maximum)
  int64_t Written = 0;  // the row gauge's last progress
  int64_t Kept = -1;    // ledger rows of the kind in the range after the pass failed; -1 none
  double Seconds = 0;
  TState State = TState::NotRun;
};
