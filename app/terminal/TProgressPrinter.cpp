// The progress printer: pass boundaries from the pass gauge, rows from the row gauge.
#include "app/terminal/TProgressPrinter.h"

#include <unistd.h>

#include "app/run/FindControl.h"
#include "app/run/TDocumentKind.h"
#include "app/terminal/TextFormat.h"
#include "host/Libqzl.h"
#include "host/QuotedStr.h"
#include "host/TkqCheckBox.h"
#include "host/TkqDateEdit.h"
#include "host/db/TDatabase.h"
#include "platform/TBitBtn.h"
#include "platform/TForm.h"
#include "platform/TGauge.h"
#include "platform/TLabel.h"

namespace {

constexpr const char* kCountLedgerRows = "select count(*) as LEDGERROWS from JSKKCA where KCA001=";

std::string Rows(int64_t count) {
  return GroupDigits(count) + (count == 1 ? " row" : " rows");
}

// What a failed pass changed in its kind's ledger rows of the range, from the counts before and
// after it and the rows it wrote.
std::string WhatStayed(const TPassRecord& pass) {
  if (pass.Deleted < 0 || pass.Kept < 0) return GroupDigits(pass.Written) + " written";
  if (pass.Written == 0 && pass.Kept == pass.Deleted) {
    return "unchanged (" + Rows(pass.Kept) + ")";
  }
  if (pass.Kept == pass.Written) {
    return Rows(pass.Deleted) + " deleted, " + GroupDigits(pass.Written) + " written";
  }
  return Rows(pass.Kept) + " (" + GroupDigits(pass.Deleted) + " before, " +
         GroupDigits(pass.Written) + " written)";
}

}  // namespace

TProgressPrinter::TSettings TProgressPrinter::ForStderr() {
  TSettings settings;
  settings.Terminal = isatty(STDERR_FILENO) == 1;
  settings.RefreshSeconds = settings.Terminal ? 0.25 : 1.0;
  return settings;
}

TProgressPrinter::TProgressPrinter(std::ostream& out, TSettings settings)
    : FOut(&out), FSettings(settings) {
  if (FSettings.Terminal) FLine.emplace(out, FSettings.TerminalFd);
}

void TProgressPrinter::Attach(TForm& form, TDatabase& database) {
  FDatabase = &database;
  FRowGauge = &FindControl<TGauge>(form, "Gauge1");
  FPassGauge = &FindControl<TGauge>(form, "Gauge2");
  FProgressLabel = &FindControl<TLabel>(form, "lbl02");
  FRunButton = &FindControl<TBitBtn>(form, "BtnOK");
  FStartDate = &FindControl<TkqDateEdit>(form, "edDate01");
  FEndDate = &FindControl<TkqDateEdit>(form, "edDate02");
  FKindBoxes.clear();
  for (const TDocumentKind& kind : kDocumentKinds) {
    FKindBoxes.push_back(&FindControl<TkqCheckBox>(form, kind.CheckBox));
  }
  for (TControl* control :
       std::initializer_list<TControl*>{FRowGauge, FPassGauge, FProgressLabel, FRunButton}) {
    control->SetObserver(this);
  }
}

void TProgressPrinter::ControlChanged(TControl& control, TControlProperty property) {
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

void TProgressPrinter::RepaintControl(TControl&) {}

void TProgressPrinter::StartRun() {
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

void TProgressPrinter::StartPass() {
  FRowGaugeTouched = false;
  FRowsStarted = false;
  FPassStart = TClock::now();
  FLastLine = FPassStart;
}

void TProgressPrinter::FinishPass(TPassRecord::TState state) {
  TPassRecord& pass = FPasses[FCurrent];
  pass.State = state;
  pass.Seconds = Since(FPassStart);
  // A pass without source rows leaves the row gauge as the pass before it left it.
  pass.Rows = FRowGaugeTouched ? FRowGauge->MaxValue() : 0;
  pass.Written = FRowGaugeTouched ? FRowGauge->Progress() : 0;
  PrintSummary(pass);
}

int64_t TProgressPrinter::CountLedgerRows(const std::string& kind) const {
  const std::string statement =
      kCountLedgerRows + QuotedStr(kind) + " and " +
      GenStartEndSQL("", "KCA005", FStartDate->GetText(), FEndDate->GetText());
  return FDatabase->Open(statement)->FieldByName("LEDGERROWS").AsInteger();
}

void TProgressPrinter::EndRun() {
  FCountError.clear();
  if (FCurrent < FPasses.size()) {
    TPassRecord& pass = FPasses[FCurrent];
    // Counted before the summary line so that it can say what the failed pass left behind; an
    // all-or-nothing run leaves nothing, and its failed transaction refuses further reads.
    if (FSettings.CountDeleted && !FSettings.AllOrNothing) {
      try {
        pass.Kept = CountLedgerRows(pass.Kind);
      } catch (const std::exception& error) {
        FCountError = error.what();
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
  if (!FSettings.Print) return;
  if (!FSettings.Summaries) {
    Interrupt();
    return;
  }
  int64_t written = 0;
  bool failed = false;
  for (const TPassRecord& pass : FPasses) {
    written += pass.Written;
    failed = failed || pass.State == TPassRecord::TState::Failed;
    if (pass.State == TPassRecord::TState::NotRun) PrintSummary(pass);
  }
  Interrupt();
  if (failed) {
    *FOut << FailureSummary() << '\n' << std::flush;
    return;
  }
  const double rate = FRunSeconds > 0 ? static_cast<double>(written) / FRunSeconds : 0;
  *FOut << "re-post done: " << FPasses.size() << (FPasses.size() == 1 ? " pass" : " passes")
        << ", wrote " << GroupDigits(written) << (written == 1 ? " row in " : " rows in ")
        << Fixed(FRunSeconds, 2) << " s (" << GroupDigits(static_cast<int64_t>(rate))
        << " rows/s)\n"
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
  if (pass.Deleted >= 0) *FOut << "deleted " << GroupDigits(pass.Deleted) << ", ";
  *FOut << "wrote " << GroupDigits(pass.Written);
  if (pass.State == TPassRecord::TState::Failed) {
    *FOut << " of " << GroupDigits(pass.Rows) << ", then failed after " << Fixed(pass.Seconds, 2)
          << " s\n";
  } else {
    const double rate = pass.Seconds > 0 ? static_cast<double>(pass.Written) / pass.Seconds : 0;
    *FOut << " in " << Fixed(pass.Seconds, 2) << " s (" << GroupDigits(static_cast<int64_t>(rate))
          << " rows/s)\n";
  }
  *FOut << std::flush;
}

void TProgressPrinter::Tick() {
  if (!FSettings.Print || !FRowsStarted || FCurrent >= FPasses.size()) return;
  const TClock::time_point now = TClock::now();
  if (std::chrono::duration<double>(now - FLastLine).count() < FSettings.RefreshSeconds) return;
  FLastLine = now;

  const TPassRecord& pass = FPasses[FCurrent];
  const int64_t done = FRowGauge->Progress();
  const int64_t total = FRowGauge->MaxValue();
  const double elapsed = Since(FRowsStart);
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  // Most telling first: a narrow terminal shows as many of them as fit whole.
  std::vector<std::string> parts{pass.Kind + ' ' + pass.Caption + "  " + GroupDigits(done) + '/' +
                                     GroupDigits(total) + " rows",
                                 GroupDigits(static_cast<int64_t>(rate)) + " rows/s"};
  if (rate > 0) parts.push_back(Fixed(static_cast<double>(total - done) / rate, 1) + " s left");
  // The label ends with the document number after its last colon.
  const std::string& caption = FProgressLabel->Caption();
  if (const size_t colon = caption.rfind(':'); colon != std::string::npos) {
    parts.push_back(caption.substr(colon + 1));
  }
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
std::string TProgressPrinter::FailureSummary() const {
  std::string failedPass, left;
  for (const TPassRecord& pass : FPasses) {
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
    return "re-post stopped: " + failedPass;
  }
  std::string summary = "re-post stopped: " + failedPass + "; the ledger now holds: " + left;
  if (!FCountError.empty()) summary += " (the rows left could not be counted: " + FCountError + ")";
  return summary;
}

double TProgressPrinter::Since(TClock::time_point start) const {
  return std::chrono::duration<double>(TClock::now() - start).count();
}
