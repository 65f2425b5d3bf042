// The re-post window: construction from its form description, start-up, calendar lookup, exit.
#include "shell/TfrmVarnex.h"

#include <stdexcept>

#include "engine/TdmVarnex.h"
#include "host/LaunchParameters.h"
#include "host/Libqzl.h"
#include "host/Partners.h"
#include "host/SessionInfo.h"
#include "host/TkqCheckBox.h"
#include "host/TkqDECoder.h"
#include "host/TkqDateEdit.h"
#include "host/WindowControls.h"
#include "platform/BlankText.h"
#include "platform/FormReader.h"
#include "platform/Format.h"
#include "platform/TBevel.h"
#include "platform/TBitBtn.h"
#include "platform/TGauge.h"
#include "platform/TGroupBox.h"
#include "platform/TLabel.h"
#include "platform/TPanel.h"

// Builds the window from a form description, fills it at start-up from session settings, and then
// either leaves it to the user or, for one particular caller, runs the job at once and closes. The
// constructor sets the component pointers that BeforeStart and OpenF2Window use. CreateDataModule
// supplies the data module that Module later hands out under its real type.
extern const char* const kVarnexfForm;

namespace {

constexpr const char* kCalendarPartner = "UWCALENDAR";

}  // namespace

TfrmVarnex::TfrmVarnex(TkqDECoder& session) : TfrmRadical(session) {
  // The handlers are published by name before the form description is read, so the names are
  // already there when it is loaded.
  PublishMethod("BtnOKClick", [this](TComponent* sender) { BtnOKClick(sender); });
  PublishMethod("BtnExitClick", [this](TComponent* sender) { BtnExitClick(sender); });
  PublishMethod("kqDBButtonEditDialog",
                [this](TComponent* sender) { kqDBButtonEditDialog(sender); });
  ReadComponentResource(*this, kVarnexfForm);
  // Binding comes after ReadComponentResource because the components must exist before the
  // pointers can be set.
  BindComponent(Bevel1, "Bevel1");
  BindComponent(edDate01, kStartDateControl);
  BindComponent(edDate02, kEndDateControl);
  BindComponent(lbl02, kProgressLabel);
  BindComponent(Panel1, "Panel1");
  BindComponent(lbl01, "lbl01");
  BindComponent(GroupBox1, "GroupBox1");
  BindComponent(chk01, kLoanOutBox);
  BindComponent(chk02, kLoanReturnBox);
  BindComponent(chk03, kSalesFromLoanBox);
  BindComponent(Panel2, "Panel2");
  BindComponent(Gauge1, kRowGauge);
  BindComponent(Gauge2, kPassGauge);
  BindComponent(BtnOK, kRunButton);
  BindComponent(BtnExit, kExitButton);
  BindComponent(Label1, "Label1");
}

TdmRadical* TfrmVarnex::CreateDataModule() {
  return CreateComponent<TdmVarnex>(this, DECoder());
}

// Throws when the data module is absent or of another type, so callers can use the reference
// without a check.
TdmVarnex& TfrmVarnex::Module() const {
  auto* module = dynamic_cast<TdmVarnex*>(DataModule());
  if (module == nullptr) {
    throw std::logic_error("TfrmVarnex: the window has no TdmVarnex data module");
  }
  return *module;
}

bool TfrmVarnex::BeforeStart() {
  if (!TfrmRadical::BeforeStart()) return false;

  TkqDECoder& session = DECoder();
  const bool formatFlag = session.GetInfo(kCompanyNode, kDateFormatFlagKey) == kDateFormatFlagOn;
  const std::string format = session.GetInfo(kCompanyNode, kDateFormatKey);
  edDate01->SetDateFormat(formatFlag, format);
  edDate02->SetDateFormat(formatFlag, format);

  // The label's own caption is the format pattern and is overwritten by the result, so the pattern
  // is gone after this step.
  FClosePeriod =
      TransDateOut(session.GetInfo(kCompanyNode, kClosingYearMonthKey), formatFlag, format);
  lbl01->SetCaption(Format(lbl01->Caption(), {FClosePeriod}));

  Gauge1->SetBackColor(Color());
  Gauge2->SetBackColor(Color());
  // Takes the progress area off the window: a height of 300 becomes 260.
  SetHeight(Height() - kProgressAreaHeight);
  edDate01->SetBorderColor(clGreen);
  edDate02->SetBorderColor(clGreen);

  FCallerProgram = session.GetReceiveValue(kCallerParameter);
  // Read whether or not the run is unattended, and used as received.
  const std::string unattendedStart = session.GetReceiveValue(kStartParameter);
  const std::string unattendedEnd = session.GetReceiveValue(kEndParameter);

  // Blanks are trimmed for the comparison only; FCallerProgram keeps the value as received. The
  // dates must be in the edits before BtnOKClick is called, and Close comes only after it returns.
  if (TrimBlanks(FCallerProgram) == kUnattendedCaller) {
    edDate01->SetText(unattendedStart);
    edDate02->SetText(unattendedEnd);
    BtnOKClick(this);
    FHostState = 0;
    Close();
  }
  return true;
}

void TfrmVarnex::OpenF2Window(uint16_t& Key, TControl* Control) {
  TfrmRadical::OpenF2Window(Key, Control);
  // Stays null for controls other than the two date edits, which then get no calendar.
  TkqDateEdit* dateEdit = nullptr;
  if (Control == edDate01) dateEdit = edDate01;
  if (Control == edDate02) dateEdit = edDate02;
  if (dateEdit == nullptr) return;
  const std::string chosen = OpenPartner(kCalendarPartner, {dateEdit->GetText()});
  PutDatas(chosen, dateEdit, nullptr, nullptr);
}

void TfrmVarnex::BtnExitClick(TComponent* /*Sender*/) {
  Close();
}
