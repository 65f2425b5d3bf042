// The progress printer: a line while a pass runs, a summary per pass and one for the run.
#include "app/terminal/TProgressPrinter.h"

#include <unistd.h>

#include <algorithm>

#include "app/terminal/TextFormat.h"

namespace {

// Writes a run's progress and results to a stream as passes start, advance and finish.
// RowsProgress emits at most one update per refresh interval, either redrawn in place through
// FLine on a terminal or as plain lines elsewhere. Before any lasting text is written, Interrupt
// clears the redrawn line so the two do not mix. RunEnded closes with totals, or with
// FailureSummary when a pass failed, which uses the ledger counts to say what remains.
std::string Rows(int64_t count) {
  return GroupDigits(count) + (count == 1 ? " row" : " rows");
}

// What a failed pass changed in its kind's ledger rows of the range, from the counts before and
// after it and the rows it wrote.
std::string WhatStayed(const TPassRecord& pass) {
  // A negative count means that no count is available, so only the written rows can be reported.
  if (pass.Deleted < 0 || pass.Kept < 0) return GroupDigits(pass.Written) + " written";
  if (pass.Written == 0 && pass.Kept == pass.Deleted) {
    return "unchanged (" + Rows(pass.Kept) + ")";
  }
  // Only the new rows remain, so the old ones are gone: 1200 before, 300 written and 300 kept
  // reads as 1200 deleted, 300 written.
  if (pass.Kept == pass.Written) {
    return Rows(pass.Deleted) + " deleted, " + GroupDigits(pass.Written) + " written";
  }
  // Any other mix is given as bare numbers without claiming a deletion, for example 1500 kept with
  // 1200 before and 300 written.
  return Rows(pass.Kept) + " (" + GroupDigits(pass.Deleted) + " before, " +
         GroupDigits(pass.Written) + " written)";
}

}  // namespace

TProgressPrinter::TSettings TProgressPrinter::ForStderr() {
  TSettings settings;
  settings.Terminal = isatty(STDERR_FILENO) == 1;
  // A redrawn line can change four times a second; plain lines pile up in a log, so they come at
  // most once a second.
  settings.RefreshSeconds = settings.Terminal ? 0.25 : 1.0;
  return settings;
}

TProgressPrinter::TProgressPrinter(std::ostream& out, TSettings settings)
    : FOut(&out), FSettings(settings) {
  // Whether FLine exists is what the other methods test to tell a terminal from plain output.
  if (FSettings.Terminal) FLine.emplace(out, FSettings.TerminalFd);
}

void TProgressPrinter::PassStarted(const TPassRecord&) {
  // Starting the interval here means a pass shorter than RefreshSeconds prints no progress at all.
  FLastLine = TClock::now();
}

void TProgressPrinter::PassFinished(const TPassRecord& pass) {
  PrintSummary(pass);
}

void TProgressPrinter::RunEnded(const std::vector<TPassRecord>& passes, double runSeconds,
                                const std::string& countError) {
  if (!FSettings.Print) return;
  // With summaries off, the progress line still has to be cleared, or it would remain on the
  // terminal after the run.
  if (!FSettings.Summaries) {
    Interrupt();
    return;
  }
  int64_t written = 0;
  bool failed = false;
  for (const TPassRecord& pass : passes) {
    written += pass.Written;
    failed = failed || pass.State == TPassRecord::TState::Failed;
    // Passes that never ran get their line here, ahead of the closing line for the run.
    if (pass.State == TPassRecord::TState::NotRun) PrintSummary(pass);
  }
  Interrupt();
  if (failed) {
    *FOut << FailureSummary(passes, countError) << '\n' << std::flush;
    return;
  }
  // A run time of zero gives a rate of 0 rather than a division by zero.
  const double rate = runSeconds > 0 ? static_cast<double>(written) / runSeconds : 0;
  *FOut << "re-post done: " << passes.size() << (passes.size() == 1 ? " pass" : " passes")
        << ", wrote " << GroupDigits(written) << (written == 1 ? " row in " : " rows in ")
        << Fixed(runSeconds, 2) << " s (" << GroupDigits(static_cast<int64_t>(rate)) << " rows/s)\n"
        << std::flush;
}

void TProgressPrinter::PrintSummary(const TPassRecord& pass) {
  if (!FSettings.Print || !FSettings.Summaries) return;
  Interrupt();
  *FOut << pass.Kind << ' ' << pass.Caption << ": ";
  if (pass.State == TPassRecord::TState::NotRun) {
    *FOut << "not run\n" << std::flush;
    return;
  }
  // A failed pass deleted what is gone of the rows before it, which is nothing when it failed
  // before its delete took effect; an all-or-nothing run counts no rows after it.
  int64_t deleted = pass.Deleted;
  if (pass.State == TPassRecord::TState::Failed && pass.Deleted >= 0 && pass.Kept >= 0)
    deleted = std::max<int64_t>(0, pass.Deleted - (pass.Kept - pass.Written));
  if (deleted >= 0) *FOut << "deleted " << GroupDigits(deleted) << ", ";
  *FOut << "wrote " << GroupDigits(pass.Written);
  if (pass.State == TPassRecord::TState::Failed) {
    *FOut << " of " << GroupDigits(pass.Rows) << ", then failed after " << Fixed(pass.Seconds, 2)
          << " s" << (FSettings.AllOrNothing ? "; rolled back, as every pass of the run" : "")
          << '\n';
  } else {
    const double rate = pass.Seconds > 0 ? static_cast<double>(pass.Written) / pass.Seconds : 0;
    *FOut << " in " << Fixed(pass.Seconds, 2) << " s (" << GroupDigits(static_cast<int64_t>(rate))
          << " rows/s)\n";
  }
  *FOut << std::flush;
}

void TProgressPrinter::RowsProgress(const TPassRecord& pass, int64_t done, int64_t total,
                                    double seconds, const std::optional<std::string>& document) {
  if (!FSettings.Print) return;
  const TClock::time_point now = TClock::now();
  // Updates that come too early are dropped, not queued, so the last one shown may be short of the
  // total.
  if (std::chrono::duration<double>(now - FLastLine).count() < FSettings.RefreshSeconds) return;
  FLastLine = now;

  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  // Most telling first: a narrow terminal shows as many of them as fit whole.
  std::vector<std::string> parts{pass.Kind + ' ' + pass.Caption + "  " + GroupDigits(done) + '/' +
                                     GroupDigits(total) + " rows",
                                 GroupDigits(static_cast<int64_t>(rate)) + " rows/s"};
  // Assumes the average rate so far holds: 3000 of 12000 rows in 6 s is 500 rows/s, leaving 18.0
  // s. At a rate of zero no estimate is possible.
  if (rate > 0) parts.push_back(Fixed(static_cast<double>(total - done) / rate, 1) + " s left");
  if (document) parts.push_back(*document);
  if (FLine) {
    FLine->Show(parts);
    return;
  }
  std::string line = parts.front();
  for (size_t i = 1; i < parts.size(); ++i) line += "  " + parts[i];
  *FOut << line << '\n' << std::flush;
}

void TProgressPrinter::Interrupt() {
  if (FLine) FLine->Clear();
}

// Which pass failed, and what each pass left in the ledger: the passes commit as they go.
std::string TProgressPrinter::FailureSummary(const std::vector<TPassRecord>& passes,
                                             const std::string& countError) const {
  std::string failedPass, left;
  for (const TPassRecord& pass : passes) {
    const std::string type = "type " + pass.Kind;
    std::string part;
    switch (pass.State) {
      case TPassRecord::TState::Done:
        part = type + " re-posted (" + Rows(pass.Written) + ")";
        break;
      case TPassRecord::TState::NotRun:
        part = type + " not run";
        break;
      case TPassRecord::TState::Failed: {
        failedPass = type + ' ' + pass.Caption + " failed after " + Fixed(pass.Seconds, 2) + " s";
        part = type + ": " + WhatStayed(pass);
        break;
      }
    }
    left += (left.empty() ? "" : "; ") + part;
  }
  if (FSettings.AllOrNothing) {
    // The failure's message says once that the rollback left the ledger as it was.
    return "re-post stopped: " + failedPass + "; the run was rolled back";
  }
  std::string summary = "re-post stopped: " + failedPass + "; the ledger now holds: " + left;
  if (!countError.empty()) summary += " (the rows left could not be counted: " + countError + ")";
  return summary;
}
