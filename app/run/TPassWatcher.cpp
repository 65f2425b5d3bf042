// The pass watcher: pass boundaries from the pass gauge, rows from the row gauge.
#include "app/run/TPassWatcher.h"

#include "app/report/TPassListener.h"
#include "app/run/FindControl.h"
#include "app/run/TDocumentKind.h"
#include "host/Libqzl.h"
#include "host/QuotedStr.h"
#include "host/TLedgerSlot.h"
#include "host/TkqCheckBox.h"
#include "host/TkqDateEdit.h"
#include "host/WindowControls.h"
#include "host/db/TDatabase.h"
#include "platform/TBitBtn.h"
#include "platform/TForm.h"
#include "platform/TGauge.h"
#include "platform/TLabel.h"

namespace {

constexpr const char* kCountLedgerRows = "select count(*) as LEDGERROWS from JSKKCA where KCA001=";

}  // namespace

TPassWatcher::TPassWatcher(TSettings settings, TPassListener* listener)
    : FSettings(settings), FListener(listener) {}

void TPassWatcher::Attach(TForm& form, TDatabase& database) {
  FDatabase = &database;
  FRowGauge = &FindControl<TGauge>(form, kRowGauge);
  FPassGauge = &FindControl<TGauge>(form, kPassGauge);
  FProgressLabel = &FindControl<TLabel>(form, kProgressLabel);
  FRunButton = &FindControl<TBitBtn>(form, kRunButton);
  FStartDate = &FindControl<TkqDateEdit>(form, kStartDateControl);
  FEndDate = &FindControl<TkqDateEdit>(form, kEndDateControl);
  FKindBoxes.clear();
  for (const TDocumentKind& kind : kDocumentKinds) {
    FKindBoxes.push_back(&FindControl<TkqCheckBox>(form, kind.CheckBox));
  }
  for (TControl* control :
       std::initializer_list<TControl*>{FRowGauge, FPassGauge, FProgressLabel, FRunButton}) {
    control->SetObserver(this);
  }
}

void TPassWatcher::ControlChanged(TControl& control, TControlProperty property) {
  if (&control == FRunButton) {
    // The run command disables the buttons for exactly as long as its passes run.
    if (property != TControlProperty::Enabled) return;
    if (!FRunButton->Enabled() && !FRunning) {
      StartRun();
    } else if (FRunButton->Enabled() && FRunning) {
      EndRun();
    }
  } else if (!FRunning) {
    return;
  } else if (&control == FPassGauge && property == TControlProperty::Value) {
    while (FCurrent < FPasses.size() && static_cast<int64_t>(FCurrent) < FPassGauge->Progress()) {
      FinishPass(TPassRecord::TState::Done);
      ++FCurrent;
      if (FCurrent < FPasses.size()) StartPass();
    }
  } else if (&control == FRowGauge && property == TControlProperty::Value) {
    FRowGaugeTouched = true;
    if (!FRowsStarted && FRowGauge->MaxValue() > 0) {
      // Rates count from the first row; the delete and the select come before it.
      FRowsStarted = true;
      FRowsStart = TClock::now();
    }
    Tick();
  } else if (&control == FProgressLabel && property == TControlProperty::Caption) {
    Tick();
  }
}

void TPassWatcher::RepaintControl(TControl&) {}

void TPassWatcher::StartRun() {
  FRunning = true;
  FPasses.clear();
  for (size_t i = 0; i < kDocumentKinds.size(); ++i) {
    if (!FKindBoxes[i]->Checked()) continue;
    TPassRecord pass;
    pass.Kind = kDocumentKinds[i].Code;
    pass.Caption = FKindBoxes[i]->Caption();
    if (FSettings.CountDeleted) pass.Deleted = CountLedgerRows(pass.Kind);
    FPasses.push_back(pass);
  }
  FCurrent = 0;
  FRunStart = TClock::now();
  if (!FPasses.empty()) StartPass();
}

void TPassWatcher::StartPass() {
  FRowGaugeTouched = false;
  FRowsStarted = false;
  FPassStart = TClock::now();
  if (FListener != nullptr) FListener->PassStarted(FPasses[FCurrent]);
}

void TPassWatcher::FinishPass(TPassRecord::TState state) {
  TPassRecord& pass = FPasses[FCurrent];
  pass.State = state;
  pass.Seconds = Since(FPassStart);
  // A pass without source rows leaves the row gauge as the pass before it left it.
  pass.Rows = FRowGaugeTouched ? FRowGauge->MaxValue() : 0;
  pass.Written = FRowGaugeTouched ? FRowGauge->Progress() : 0;
  if (FListener != nullptr) FListener->PassFinished(pass);
}

int64_t TPassWatcher::CountLedgerRows(const std::string& kind) const {
  const std::string statement =
      kCountLedgerRows + QuotedStr(kind) + " and " +
      GenStartEndSQL("", LedgerColumn(FKCA005), FStartDate->GetText(), FEndDate->GetText());
  return FDatabase->Open(statement)->FieldByName("LEDGERROWS").AsInteger();
}

void TPassWatcher::EndRun() {
  std::string countError;
  if (FCurrent < FPasses.size()) {
    TPassRecord& pass = FPasses[FCurrent];
    // Counted before the pass is told finished so that its summary can say what the failed pass
    // left behind; an all-or-nothing run leaves nothing, and its failed transaction refuses
    // further reads.
    if (FSettings.CountDeleted && !FSettings.AllOrNothing) {
      try {
        pass.Kept = CountLedgerRows(pass.Kind);
      } catch (const std::exception& error) {
        countError = error.what();
      }
    }
    FinishPass(TPassRecord::TState::Failed);
  }
  // The rows counted before the run were the pass's to delete; a pass that did not run deleted
  // none of them.
  for (TPassRecord& pass : FPasses) {
    if (pass.State == TPassRecord::TState::NotRun && pass.Deleted > 0) pass.Deleted = 0;
  }
  FRunning = false;
  FRunSeconds = Since(FRunStart);
  if (FListener != nullptr) FListener->RunEnded(FPasses, FRunSeconds, countError);
}

void TPassWatcher::Tick() {
  if (FListener == nullptr || !FRowsStarted || FCurrent >= FPasses.size()) return;
  // The label ends with the document number after its last colon.
  std::optional<std::string> document;
  const std::string& caption = FProgressLabel->Caption();
  if (const size_t colon = caption.rfind(':'); colon != std::string::npos) {
    document = caption.substr(colon + 1);
  }
  FListener->RowsProgress(FPasses[FCurrent], FRowGauge->Progress(), FRowGauge->MaxValue(),
                          Since(FRowsStart), document);
}

double TPassWatcher::Since(TClock::time_point start) const {
  return std::chrono::duration<double>(TClock::now() - start).count();
}
