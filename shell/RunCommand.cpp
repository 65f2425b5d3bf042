// The run command of the re-post window: checks, the ticked passes in their fixed order, messages.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TdmVarnex.h"
#include "host/Libqzl.h"
#include "host/QZLMsgDlg.h"
#include "host/RunMessages.h"
#include "host/SessionInfo.h"
#include "host/THostApplication.h"
#include "host/TLedgerSlot.h"
#include "host/TkqCheckBox.h"
#include "host/TkqDECoder.h"
#include "host/TkqDateEdit.h"
#include "platform/BlankText.h"
#include "platform/TBitBtn.h"
#include "platform/TGauge.h"
#include "platform/TLabel.h"
#include "shell/TfrmVarnex.h"

namespace {

// A closed year-month covers every day of it, whatever the month's length: the limit is the
// closed month followed by "31", and a date up to and including it is refused, so that the 31st
// of a closed 31-day month is refused like every earlier day.
constexpr const char* kLastDayOfMonth = "31";

void ShowCatalogueMessage(std::string_view id, const std::vector<std::string>& args = {}) {
  QZLMsgDlg(std::string(id), args, 0, "");
}

// The user is only told that the run failed; the host's log keeps the cause. The run ends before
// the message, so that the message can say what its end did (a rollback).
void ReportFailure(const std::string& cause, bool silenced) {
  THostApplication& application = THostApplication::Instance();
  application.LogError(cause);
  application.EndRun();
  if (!silenced) ShowCatalogueMessage(kMsgRunFailed);
}

}  // namespace

void TfrmVarnex::BtnOKClick(TComponent* /*Sender*/) {
  const std::string start = edDate01->GetText();
  const std::string end = edDate02->GetText();
  if (start.empty() || end.empty()) {
    // The refusal names the field at fault; the end date's own label is only a "~".
    const std::string field = (start.empty() ? "开始" : "结束") + edDate01->LabelCaption();
    ShowCatalogueMessage(kMsgDateEmpty, {field});
    return;
  }
  const std::string limit = DECoder().GetInfo(kCompanyNode, kClosingYearMonthKey) + kLastDayOfMonth;
  if (limit >= start || limit >= end) {
    ShowCatalogueMessage(kMsgBeforeClosing, {FClosePeriod});
    return;
  }
  if (!chk01->Checked() && !chk02->Checked() && !chk03->Checked()) {
    ShowCatalogueMessage(kMsgNoKindTicked);
    return;
  }

  TdmVarnex& module = Module();
  module.FRangeCondition = GenStartEndSQL("", LedgerColumn(FKCA005), start, end);

  int passCount = 0;
  if (chk01->Checked()) passCount = 1;
  if (chk02->Checked()) ++passCount;
  if (chk03->Checked()) ++passCount;
  Gauge2->SetMaxValue(passCount);

  lbl02->SetCaption("");
  Gauge1->SetProgress(0);
  Gauge2->SetProgress(0);
  SetHeight(Height() + kProgressAreaHeight);
  BtnOK->SetEnabled(false);
  BtnExit->SetEnabled(false);
  // The passes never yield to the message loop, so this is the only chance to show the state.
  Refresh();

  const bool silenced = !TrimBlanks(FCallerProgram).empty();
  try {
    if (chk01->Checked()) {
      module.RepostLoanOut();
      Gauge2->AddProgress(1);
    }
    if (chk02->Checked()) {
      module.RepostLoanReturn();
      Gauge2->AddProgress(1);
    }
    if (chk03->Checked()) {
      module.RepostSalesFromLoan();
      Gauge2->AddProgress(1);
    }
    if (!silenced) ShowCatalogueMessage(kMsgRunDone);
  } catch (const std::exception& error) {
    ReportFailure(error.what(), silenced);
  } catch (...) {
    ReportFailure("the run ended with an exception that is not a std::exception", silenced);
  }

  SetHeight(Height() - kProgressAreaHeight);
  BtnOK->SetEnabled(true);
  BtnExit->SetEnabled(true);
}
