// Showing catalogue messages through the front end.
#include "host/QZLMsgDlg.h"

#include <algorithm>
#include <iterator>

#include "host/THostApplication.h"

namespace {

// The job's two final messages: done and failed.
constexpr const char* kRunEndIds[] = {"200221002", "203021002"};

}  // namespace

int QZLMsgDlg(const std::string& id, const std::vector<std::string>& args, int /*flags*/,
              const std::string& /*caption*/) {
  std::string text = MessageText(id, args);
  THostApplication& application = THostApplication::Instance();
  // Before the message is shown: should ending the run fail (a commit), the job reports that
  // failure instead of a success that did not happen.
  if (std::find(std::begin(kRunEndIds), std::end(kRunEndIds), id) != std::end(kRunEndIds)) {
    application.EndRun();
  }
  application.FrontEnd().ShowMessage(id, text);
  return 0;
}
