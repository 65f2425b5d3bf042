// The progress printer: pass boundaries from the pass gauge, rows from the row gauge.
#include <unistd.h>

#include "app/FindControl.h"
#include "app/TDocumentKind.h"
#include "app/TProgressPrinter.h"
#include "app/TextFormat.h"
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

// Ends at the equals sign: StartRun appends the quoted kind and the date range.
constexpr const char* kCountLedgerRows = "select count(*) as LEDGERROWS from JSKKCA where KCA001=";
// Back to the first column, then erase to the end of the line, so a shorter line leaves no tail of
// a longer one.
constexpr const char* kClearLine = "\r\x1b[K";

}  // namespace

TProgressPrinter::TSettings TProgressPrinter::ForStderr() {
  TSettings settings;
  settings.Terminal = isatty(STDERR_FILENO) == 1;
  // A terminal line is rewritten in place up to four times a second; a log gets a new line at most
  // once a second.
  settings.RefreshSeconds = settings.Terminal ? 0.25 : 1.0;
  return settings;
}

TProgressPrinter::TProgressPrinter(std::ostream& out, TSettings settings)
    : FOut(&out), FSettings(settings) {}

void TProgressPrinter::Attach(TForm& form, TDatabase& database) {
  FDatabase = &database;
  FRowGauge = &FindControl<TGauge>(form, "Gauge1");
  FPassGauge = &FindControl<TGauge>(form, "Gauge2");
  FProgressLabel = &FindControl<TLabel>(form, "lbl02");
  FRunButton = &FindControl<TBitBtn>(form, "BtnOK");
  FStartDate = &FindControl<TkqDateEdit>(form, "edDate01");
  FEndDate = &FindControl<TkqDateEdit>(form, "edDate02");
  // Emptied first so that attaching again does not keep the former form's boxes. They follow the
  // order of kDocumentKinds, because StartRun pairs the two by index.
  FKindBoxes.clear();
  for (const TDocumentKind& kind : kDocumentKinds) {
    FKindBoxes.push_back(&FindControl<TkqCheckBox>(form, kind.CheckBox));
  }
  for (TControl* control :
       std::initializer_list<TControl*>{FRowGauge, FPassGauge, FProgressLabel, FRunButton}) {
    // These four drive the printer by their changes. The dates and kind boxes are not observed;
    // StartRun reads them once.
    control->SetObserver(this);
  }
}

void TProgressPrinter::ControlChanged(TControl& control, TControlProperty property) {
  if (&control == FRunButton) {
    // The run command disables the buttons for exactly as long as its passes run.
    if (property != TControlProperty::Enabled) return;
    // FRunning makes each edge count once: a second notice that the button is disabled does not
    // start the run over.
    if (!FRunButton->Enabled() && !FRunning) {
      StartRun();
    } else if (FRunButton->Enabled() && FRunning) {
      EndRun();
    }
  } else if (!FRunning) {
    return;
  } else if (&control == FPassGauge && property == TControlProperty::Value) {
    // The gauge's progress is the number of passes finished, and the loop catches up when it
    // jumps. From FCurrent 0, a progress of 2 finishes passes 0 and 1 and starts pass 2 if there
    // is one.
    while (FCurrent < FPasses.size() && static_cast<int64_t>(FCurrent) < FPassGauge->Progress()) {
      FinishPass(TPassRecord::TState::Done);
      ++FCurrent;
      if (FCurrent < FPasses.size()) StartPass();
    }
  } else if (&control == FRowGauge && property == TControlProperty::Value) {
    // Tells FinishPass that the row gauge's numbers belong to this pass.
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
    // An unticked kind gets no record, so FCurrent counts ticked passes, as the pass gauge does.
    if (!FKindBoxes[i]->Checked()) continue;
    TPassRecord pass;
    pass.Kind = kDocumentKinds[i].Code;
    pass.Caption = FKindBoxes[i]->Caption();
    // Counted for every ticked kind at the start of the run, while the rows the passes will delete
    // are still there.
    if (FSettings.CountDeleted) {
      const std::string statement =
          kCountLedgerRows + QuotedStr(pass.Kind) + " and " +
          GenStartEndSQL("", "KCA005", FStartDate->GetText(), FEndDate->GetText());
      pass.Deleted = FDatabase->Open(statement)->FieldByName("LEDGERROWS").AsInteger();
    }
    FPasses.push_back(pass);
  }
  FCurrent = 0;
  FRunStart = TClock::now();
  // With no kind ticked there is no record for StartPass to touch.
  if (!FPasses.empty()) StartPass();
}

void TProgressPrinter::StartPass() {
  FPasses[FCurrent].State = TPassRecord::TState::Running;
  FRowGaugeTouched = false;
  FRowsStarted = false;
  FPassStart = TClock::now();
  // Starting the refresh interval here means that a pass shorter than RefreshSeconds prints its
  // summary and no progress line.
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

void TProgressPrinter::EndRun() {
  // A pass that is still current when the button comes back was never counted by the pass gauge,
  // so it is taken as failed.
  if (FCurrent < FPasses.size()) FinishPass(TPassRecord::TState::Failed);
  FRunning = false;
  // Set before the print check, so the duration is there even when nothing is printed.
  FRunSeconds = Since(FRunStart);
  if (!FSettings.Print) return;
  int64_t written = 0;
  bool failed = false;
  for (const TPassRecord& pass : FPasses) {
    written += pass.Written;
    failed = failed || pass.State == TPassRecord::TState::Failed;
    // Finished and failed passes had their summary from FinishPass; the ones never started are
    // listed here.
    if (pass.State == TPassRecord::TState::NotRun) PrintSummary(pass);
  }
  const double rate = FRunSeconds > 0 ? static_cast<double>(written) / FRunSeconds : 0;
  Interrupt();
  *FOut << "re-post " << (failed ? "stopped" : "done") << ": " << FPasses.size()
        << (FPasses.size() == 1 ? " pass" : " passes") << ", wrote " << GroupDigits(written)
        << (written == 1 ? " row in " : " rows in ") << Fixed(FRunSeconds, 2) << " s ("
        << GroupDigits(static_cast<int64_t>(rate)) << " rows/s)\n"
        << std::flush;
}

void TProgressPrinter::PrintSummary(const TPassRecord& pass) {
  if (!FSettings.Print) return;
  // Removes a half-finished terminal line first, or the summary would be written onto its end.
  Interrupt();
  *FOut << pass.Kind << ' ' << pass.Caption << ": ";
  if (pass.State == TPassRecord::TState::NotRun) {
    *FOut << "not run\n" << std::flush;
    return;
  }
  // A negative count means the rows were not counted, and the part is left out rather than shown
  // as zero.
  if (pass.Deleted >= 0) *FOut << "deleted " << GroupDigits(pass.Deleted) << ", ";
  *FOut << "wrote " << GroupDigits(pass.Written);
  // Only a failed pass names its total, as in "wrote 300 of 500", because there the two numbers
  // tell how far it got.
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
  // Before the first row there is no rate to show, so label changes during the delete and the
  // select print nothing.
  if (!FSettings.Print || !FRowsStarted || FCurrent >= FPasses.size()) return;
  const TClock::time_point now = TClock::now();
  // Called for each row and label change, so most calls may end here; FLastLine moves only when a
  // line is really printed.
  if (std::chrono::duration<double>(now - FLastLine).count() < FSettings.RefreshSeconds) return;
  FLastLine = now;

  const TPassRecord& pass = FPasses[FCurrent];
  const int64_t done = FRowGauge->Progress();
  const int64_t total = FRowGauge->MaxValue();
  const double elapsed = Since(FRowsStart);
  // With 1,000 of 5,000 rows done after 2 s the rate is 500 rows/s, and the 4,000 left give "8.0 s
  // left". A rate of zero gives no estimate, which also avoids dividing by it.
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  std::string line = pass.Kind + ' ' + pass.Caption + "  " + GroupDigits(done) + '/' +
                     GroupDigits(total) + " rows  " + GroupDigits(static_cast<int64_t>(rate)) +
                     " rows/s";
  if (rate > 0) line += "  " + Fixed(static_cast<double>(total - done) / rate, 1) + " s left";
  // The label ends with the document number after its last colon.
  const std::string& caption = FProgressLabel->Caption();
  // A caption without a colon adds nothing to the line.
  if (const size_t colon = caption.rfind(':'); colon != std::string::npos) {
    line += "  " + caption.substr(colon + 1);
  }
  if (FSettings.Terminal) {
    *FOut << kClearLine << line << std::flush;
    // The line has no line break yet; Interrupt must erase it before other text is printed.
    FLineOpen = true;
  } else {
    *FOut << line << '\n' << std::flush;
  }
}

void TProgressPrinter::Interrupt() {
  // Does nothing for logs, where each progress line is already complete, and nothing on a second
  // call in a row.
  if (!FLineOpen) return;
  *FOut << kClearLine << std::flush;
  FLineOpen = false;
}

double TProgressPrinter::Since(TClock::time_point start) const {
  return std::chrono::duration<double>(TClock::now() - start).count();
}
