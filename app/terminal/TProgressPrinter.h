// Progress of a run on a stream, observed from the window's gauges, label and run button.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/report/TPassRecord.h"
#include "app/terminal/TStatusLine.h"
#include "platform/TControlObserver.h"

class TBitBtn;
class TDatabase;
class TForm;
class TGauge;
class TLabel;
class TkqCheckBox;
class TkqDateEdit;

class TProgressPrinter : public TControlObserver {
 public:
  struct TSettings {
    bool Print = true;         // false: only record the passes
    bool Terminal = false;     // one line rewritten with \r, else plain lines
    int TerminalFd = 2;        // the terminal behind the stream, asked for its width
    bool CountDeleted = true;  // count each kind's ledger rows in the range before the run
    double RefreshSeconds = 0.25;
    bool AllOrNothing = false;  // the run is one transaction: a failed run leaves nothing
    // false: only the line of the pass running, no line of what a pass or the run wrote (a
    // check's passes write only into its own copy).
    bool Summaries = true;
  };

  TProgressPrinter(std::ostream& out, TSettings settings);
  // A few lines a second on a terminal, one a second into a file or pipe.
  static TSettings ForStderr();

  // Observes the window's controls (it must outlive the window's run). Counts go straight to
  // `database`, so they stay out of the session's statement trace.
  void Attach(TForm& form, TDatabase& database);
  // Clears a rewritten line so that other text starts on a clean line.
  void Interrupt();

  const std::vector<TPassRecord>& Passes() const { return FPasses; }
  double RunSeconds() const { return FRunSeconds; }

  void ControlChanged(TControl& control, TControlProperty property) override;
  void RepaintControl(TControl& control) override;

 private:
  using TClock = std::chrono::steady_clock;

  void StartRun();
  void EndRun();
  void StartPass();
  void FinishPass(TPassRecord::TState state);
  void Tick();
  void PrintSummary(const TPassRecord& pass);
  std::string FailureSummary() const;
  int64_t CountLedgerRows(const std::string& kind) const;
  double Since(TClock::time_point start) const;

  std::ostream* FOut;
  TSettings FSettings;
  TDatabase* FDatabase = nullptr;
  TGauge* FRowGauge = nullptr;
  TGauge* FPassGauge = nullptr;
  TLabel* FProgressLabel = nullptr;
  TBitBtn* FRunButton = nullptr;
  std::vector<TkqCheckBox*> FKindBoxes;
  TkqDateEdit* FStartDate = nullptr;
  TkqDateEdit* FEndDate = nullptr;

  bool FRunning = false;
  std::vector<TPassRecord> FPasses;
  size_t FCurrent = 0;
  bool FRowGaugeTouched = false;
  bool FRowsStarted = false;
  std::optional<TStatusLine> FLine;  // on a terminal only
  std::string FCountError;           // why the rows a failed pass left could not be counted
  TClock::time_point FRunStart, FPassStart, FRowsStart, FLastLine;
  double FRunSeconds = 0;
};
