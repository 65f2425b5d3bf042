// The headless front end of erphost.
#include "app/run/THeadlessFrontEnd.h"

#include "app/run/TPassWatcher.h"
#include "app/terminal/TProgressPrinter.h"
#include "host/QZLMsgDlg.h"
#include "host/RunMessages.h"
#include "host/THostApplication.h"
#include "host/TfrmRadical.h"
#include "host/TkqDECoder.h"

// Replaces the screen with a stream: the window is attached to the pass watcher when created, then
// driven by the set action or closed at once. Messages are recorded, filtered and printed, a
// rolled-back failure with its own text.
THeadlessFrontEnd::THeadlessFrontEnd(std::ostream& messages) : FMessages(&messages) {}

void THeadlessFrontEnd::FormCreated(TfrmRadical& form) {
  if (FProgress != nullptr) FProgress->Attach(form, form.DECoder().Database());
}

int32_t THeadlessFrontEnd::RunWindow(TfrmRadical& form) {
  if (FWindowAction) return FWindowAction(form);
  form.Close();
  return 0;
}

void THeadlessFrontEnd::ShowMessage(const std::string& id, const std::string& text) {
  // Recorded before the filter, so LastMessageId also gives messages that were not printed.
  FLastMessageId = id;
  if (FUnprinted.contains(id)) return;
  if (FPrinter != nullptr) FPrinter->Interrupt();
  // The id stays for the scripts that look for it; the text is what happened.
  if (id == kMsgRunFailed && FRolledBack && FRolledBack()) {
    FToldRolledBack = true;
    *FMessages << '[' << id << "] " << RolledBackFailureText() << '\n' << std::flush;
    return;
  }
  *FMessages << '[' << id << "] " << text << '\n' << std::flush;
}

std::string THeadlessFrontEnd::OpenPartner(const std::string&, const std::vector<std::string>&) {
  return {};
}
