// The headless front end of erphost.
#include "app/run/THeadlessFrontEnd.h"

#include "app/run/TPassWatcher.h"
#include "app/terminal/TProgressPrinter.h"
#include "host/THostApplication.h"
#include "host/TfrmRadical.h"
#include "host/TkqDECoder.h"

namespace {

constexpr const char* kRunFailedId = "203021002";
constexpr const char* kRolledBackText =
    "重新过账失败，已全部撤销，数据库未作任何修改。 / Re-posting failed; the run was rolled back "
    "(--atomic): nothing was changed in the database.";

}  // namespace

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
  FLastMessageId = id;
  if (FUnprinted.contains(id)) return;
  if (FPrinter != nullptr) FPrinter->Interrupt();
  // The id stays for the scripts that look for it; the text is what happened.
  if (id == kRunFailedId && FRolledBack && FRolledBack()) {
    FToldRolledBack = true;
    *FMessages << '[' << id << "] " << kRolledBackText << '\n' << std::flush;
    return;
  }
  *FMessages << '[' << id << "] " << text << '\n' << std::flush;
}

std::string THeadlessFrontEnd::OpenPartner(const std::string&, const std::vector<std::string>&) {
  return {};
}
