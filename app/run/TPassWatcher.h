// The passes of a run, recorded from the window's gauges, label, run button and kind boxes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/report/TPassRecord.h"
#include "platform/TControlObserver.h"

class TBitBtn;
class TDatabase;
class TForm;
class TGauge;
class TLabel;
class TPassListener;
class TkqCheckBox;
class TkqDateEdit;

class TPassWatcher : public TControlObserver {
 public:
  struct TSettings {
    bool CountDeleted = true;  // count each kind's ledger rows in the range before the run
    // The run is one transaction: a failed run leaves nothing, and its failed transaction
    // refuses the count of what a failed pass left.
    bool AllOrNothing = false;
  };

  // `listener` (may be nullptr) is told of the passes as they go; it must outlive the run.
  explicit TPassWatcher(TSettings settings, TPassListener* listener = nullptr);

  // Observes the window's controls (it must outlive the window's run). Counts go straight to
  // `database`, so they stay out of the session's statement trace.
  void Attach(TForm& form, TDatabase& database);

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
  int64_t CountLedgerRows(const std::string& kind) const;
  double Since(TClock::time_point start) const;

  TSettings FSettings;
  TPassListener* FListener;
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
  TClock::time_point FRunStart, FPassStart, FRowsStart;
  double FRunSeconds = 0;
};
