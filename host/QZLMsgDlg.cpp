// Showing catalogue messages through the front end.
#include "host/QZLMsgDlg.h"

#include "host/THostApplication.h"

int QZLMsgDlg(const std::string& id, const std::vector<std::string>& args, int /*flags*/,
              const std::string& /*caption*/) {
  std::string text = MessageText(id, args);
  THostApplication::Instance().FrontEnd().ShowMessage(id, text);
  return 0;
}
