// Progress of a run on a stream, from what the pass watcher tells of its passes.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/report/TPassListener.h"
#include "app/report/TPassRecord.h"
#include "app/terminal/TStatusLine.h"

class TProgressPrinter : public TPassListener {
 public:
  struct TSettings {
    bool Print = true;      // false: print nothing
    bool Terminal = false;  // one line rewritten with \r, else plain lines
    int TerminalFd = 2;     // the terminal behind the stream, asked for its width
    double RefreshSeconds = 0.25;
    bool AllOrNothing = false;  // the run is one transaction: a failed run leaves nothing
    // false: only the line of the pass running, no line of what a pass or the run wrote (the
    // passes of check and repair write only into their own copy).
    bool Summaries = true;
  };

  TProgressPrinter(std::ostream& out, TSettings settings);
  // A few lines a second on a terminal, one a second into a file or pipe.
  static TSettings ForStderr();

  // Clears a rewritten line so that other text starts on a clean line.
  void Interrupt();

  void PassStarted(const TPassRecord& pass) override;
  void RowsProgress(const TPassRecord& pass, int64_t done, int64_t total, double seconds,
                    const std::optional<std::string>& document) override;
  void PassFinished(const TPassRecord& pass) override;
  void RunEnded(const std::vector<TPassRecord>& passes, double runSeconds,
                const std::string& countError) override;

 private:
  using TClock = std::chrono::steady_clock;

  void PrintSummary(const TPassRecord& pass);
  std::string FailureSummary(const std::vector<TPassRecord>& passes,
                             const std::string& countError) const;

  std::ostream* FOut;
  TSettings FSettings;
  std::optional<TStatusLine> FLine;  // on a terminal only
  TClock::time_point FLastLine;
};
