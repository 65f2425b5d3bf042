// A front end that shows what the run guard did around the window's runs.
#include "app/run/TGuardedFrontEnd.h"

#include <exception>

#include "app/run/FindControl.h"
#include "app/run/TDocumentKind.h"
#include "app/terminal/TextFormat.h"
#include "host/Libqzl.h"
#include "host/QZLMsgDlg.h"
#include "host/QuotedStr.h"
#include "host/RunMessages.h"
#include "host/TLedgerSlot.h"
#include "host/TRunGuard.h"
#include "host/TfrmRadical.h"
#include "host/TkqCheckBox.h"
#include "host/TkqDateEdit.h"
#include "host/WindowControls.h"
#include "platform/TBitBtn.h"
#include "platform/TDataSet.h"
#include "platform/TGauge.h"
#include "platform/TLabel.h"

namespace {

// Wraps another front end and changes what is told when a run is refused, rolled back or fails
// part-way. The guard's callbacks feed it: a refusal or a given-up wait sets FRefused, and a start
// clears it and counts the ledger rows of the ticked kinds into FKinds. ShowMessage uses both to
// pick the text and drops them with the run's final message. The form pointer is there from
// FormCreated until RunWindow returns, and the controls are looked up through it.
std::string Seconds(std::chrono::milliseconds left) {
  // Rounds up: 1 ms gives (1 + 999) / 1000 = 1 and 2001 ms gives 3, so 0 appears only when no time
  // is left.
  return std::to_string((left.count() + 999) / 1000);
}

// The holder without when it started and what it re-posts: short enough for the progress line.
std::string Who(const std::string& holder) {
  const size_t since = holder.find(" since ");
  return since == std::string::npos ? holder : holder.substr(0, since);
}

}  // namespace

void TGuardedFrontEnd::Watch(TRunGuard& guard) {
  FGuard = &guard;
  FGuard->SetOnRefused([this](const std::string&, const TLockWait& wait) {
    FRefused = true;
    FInner.ShowMessage(std::string(kMsgLedgerBusy), BusyText(wait));
  });
  FGuard->SetOnStarted([this] {
    // A run that holds the lock was not refused, whatever an earlier, silenced run left.
    FRefused = false;
    FExitAfterRun = false;
    CountBefore();
  });
  FGuard->SetWaitStep([this](const TLockWait& wait, std::chrono::milliseconds step) {
    return WaitStep(wait, step);
  });
}

std::string TGuardedFrontEnd::Range() const {
  if (FForm == nullptr) return {};
  return FindControl<TkqDateEdit>(*FForm, kStartDateControl).GetText() + "-" +
         FindControl<TkqDateEdit>(*FForm, kEndDateControl).GetText();
}

std::string TGuardedFrontEnd::BusyText(const TLockWait& wait) {
  const std::string seconds = std::to_string(wait.WaitSeconds);
  return "另一个重新过账正在使用账本，已等待 " + seconds +
         " 秒，没有写入任何数据。请等它结束后再运行。\n占用者：" + wait.Holder + "\n数据库：" +
         wait.Database + "\n\nAnother re-post holds the ledger; waited " + seconds +
         " s, nothing was written. Run again once it has finished.\nHeld by: " + wait.Holder +
         "\nDatabase: " + wait.Database;
}

// The countdown and how to give up come first: a window too narrow for a long holder cuts the
// line's end.
std::string TGuardedFrontEnd::WaitingText(const TLockWait& wait) {
  return "等待账本释放，还剩 " + Seconds(wait.Left) + " 秒（Esc 放弃）；占用者：" +
         Who(wait.Holder);
}

void TGuardedFrontEnd::FormCreated(TfrmRadical& form) {
  FForm = &form;
  FInner.FormCreated(form);
}

int32_t TGuardedFrontEnd::RunWindow(TfrmRadical& form) {
  const int32_t result = FInner.RunWindow(form);
  // From here on Range gives an empty text and WaitStep waits without a label or a button.
  FForm = nullptr;
  return result;
}

void TGuardedFrontEnd::ShowMessage(const std::string& id, const std::string& text) {
  const bool final = EndsRun(id);
  const bool refused = FRefused;
  const bool exit = FExitAfterRun;
  const std::vector<TKindCount> kinds = final ? std::move(FKinds) : FKinds;
  if (final) {
    FRefused = false;
    FExitAfterRun = false;
    FKinds.clear();
  }
  if (id == kMsgRunFailed && refused) {
    // The run has ended; its window closes as 退出 closes it (BtnExitClick: Close).
    if (final && exit && FForm != nullptr) FForm->Close();
    return;
  }
  if (id == kMsgRunFailed && FGuard != nullptr && FGuard->RolledBack()) {
    FInner.ShowMessage(id, RolledBackFailureText());
    return;
  }
  if (id == kMsgRunFailed && !kinds.empty()) {
    FInner.ShowMessage(id, text + "\n\n" + LedgerNow(kinds));
    return;
  }
  FInner.ShowMessage(id, text);
}

// Needs both FGuard and FForm. CountBefore tests the form and is itself called by the guard, and
// LedgerNow is called only with kinds that CountBefore collected.
int64_t TGuardedFrontEnd::CountRows(const std::string& kind) const {
  try {
    return FGuard
        ->Open("select count(*) as LEDGERROWS from JSKKCA where KCA001=" + QuotedStr(kind) +
               " and " +
               GenStartEndSQL("", LedgerColumn(FKCA005),
                              FindControl<TkqDateEdit>(*FForm, kStartDateControl).GetText(),
                              FindControl<TkqDateEdit>(*FForm, kEndDateControl).GetText()))
        ->FieldByName("LEDGERROWS")
        .AsInteger();
  } catch (const std::exception&) {
    return -1;  // the box then says less, not nothing
  }
}

void TGuardedFrontEnd::CountBefore() {
  FKinds.clear();
  if (FForm == nullptr) return;
  for (const TDocumentKind& kind : kDocumentKinds) {
    const auto& box = FindControl<TkqCheckBox>(*FForm, kind.CheckBox);
    // Unticked kinds take no slot, so the index is the pass number: with the first and third kinds
    // ticked they get 0 and 1, which LedgerNow compares with the pass gauge.
    if (box.Checked()) FKinds.push_back({kind.Code, box.Caption(), CountRows(kind.Code)});
  }
}

// Each kind the run was to re-post: done, not run, or the failed one with its rows before the
// run and now (its pass deleted the range's rows first, then wrote them anew).
std::string TGuardedFrontEnd::LedgerNow(const std::vector<TKindCount>& kinds) const {
  // The gauge holds the number of finished passes, which is also the index of the one that failed.
  // With three kinds and a gauge of 1, kind 0 is re-posted, kind 1 gets its rows before and now,
  // and kind 2 was not run.
  const int64_t done = FindControl<TGauge>(*FForm, kPassGauge).Progress();
  std::string chinese = "账本现状：", english = "The ledger now holds: ";
  for (size_t i = 0; i < kinds.size(); ++i) {
    const TKindCount& kind = kinds[i];
    const std::string separator = i == 0 ? "" : "; ";
    chinese += (i == 0 ? "" : "；") + kind.Code + " " + kind.Caption + "：";
    english += separator + "type " + kind.Code + ": ";
    if (static_cast<int64_t>(i) < done) {
      const int64_t now = CountRows(kind.Code);
      chinese += "已重新过账";
      english += "re-posted";
      // A failed count (-1) only leaves out the number; the pass is still told as re-posted.
      if (now >= 0) {
        chinese += "（" + GroupDigits(now) + " 行）";
        english += " (" + GroupDigits(now) + (now == 1 ? " row)" : " rows)");
      }
    } else if (static_cast<int64_t>(i) > done) {
      chinese += "未运行";
      english += "not run";
    } else {
      const int64_t now = CountRows(kind.Code);
      // Here an unknown count shows as "?", because the sentence needs both numbers: Before = -1
      // and now = 1200 give "?" before the run and the grouped 1200 now.
      const std::string before = kind.Before < 0 ? "?" : GroupDigits(kind.Before);
      const std::string after = now < 0 ? "?" : GroupDigits(now);
      chinese += "运行前 " + before + " 行，现在 " + after + " 行";
      english +=
          before + (kind.Before == 1 ? " row" : " rows") + " before the run, " + after + " now";
    }
  }
  return chinese + "。\n" + english + ".";
}

std::string TGuardedFrontEnd::OpenPartner(const std::string& partnerId,
                                          const std::vector<std::string>& args) {
  return FInner.OpenPartner(partnerId, args);
}

TFrontEnd::TWaitAnswer TGuardedFrontEnd::WaitForLedger(std::chrono::milliseconds step,
                                                       const TControl* stopButton) {
  return FInner.WaitForLedger(step, stopButton);
}

// The run's buttons are off while it runs; 退出 comes back on to give up the wait, and the
// progress line, empty until the first pass, says what the run waits for.
bool TGuardedFrontEnd::WaitStep(const TLockWait& wait, std::chrono::milliseconds step) {
  if (FForm == nullptr) {
    if (FInner.WaitForLedger(step, nullptr) == TWaitAnswer::Wait) return true;
    FRefused = true;
    return false;
  }
  auto& progress = FindControl<TLabel>(*FForm, kProgressLabel);
  auto& exit = FindControl<TBitBtn>(*FForm, kExitButton);
  const std::string before = progress.Caption();
  const bool exitEnabled = exit.Enabled();
  progress.SetCaption(WaitingText(wait));
  exit.SetEnabled(true);
  const TWaitAnswer answer = FInner.WaitForLedger(step, &exit);
  progress.SetCaption(before);
  exit.SetEnabled(exitEnabled);
  if (answer == TWaitAnswer::Wait) return true;
  FRefused = true;
  FExitAfterRun = answer == TWaitAnswer::Exit;
  return false;
}
