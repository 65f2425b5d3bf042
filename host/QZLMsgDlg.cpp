// Showing catalogue messages through the front end.
#include "host/QZLMsgDlg.h"

#include <exception>

#include "host/RunMessages.h"
#include "host/THostApplication.h"

int QZLMsgDlg(const std::string& id, const std::vector<std::string>& args, int /*flags*/,
              const std::string& /*caption*/) {
  // A run ends with one of these: its writes still on their way to a server are awaited first,
  // so that a failed write fails the run (the job catches the error) instead of showing done.
  THostApplication& application = THostApplication::Instance();
  if (id == kMsgRunDone) application.FlushSession();
  if (id == kMsgRunFailed) {
    try {
      application.FlushSession();
    } catch (const std::exception& error) {
      application.LogError(application.LastError() + "\n" + error.what());
    }
  }
  std::string text = MessageText(id, args);
  // The run's last word: what it kept ends with it, before anyone answers the message. Before
  // it is shown, too: should ending the run fail (a commit), the job reports that failure
  // instead of a success that did not happen.
  if (EndsRun(id)) {
    application.EndRun();
  } else {
    application.DropReadCache();
  }
  application.FrontEnd().ShowMessage(id, text);
  return 0;
}
