// What the host shows and asks of a person: windows, messages, partner windows.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class TControl;
class TfrmRadical;

class TFrontEnd {
 public:
  virtual ~TFrontEnd() = default;
  // After the window and its data module exist, before BeforeStart (a realisation attaches here).
  virtual void FormCreated(TfrmRadical& form) = 0;
  // After BeforeStart returned true and the window is still open: runs it until it closes.
  // The result becomes DsPlugIn's result.
  virtual int32_t RunWindow(TfrmRadical& form) = 0;
  // A catalogue message: its id and its text with the arguments in place.
  virtual void ShowMessage(const std::string& id, const std::string& text) = 0;
  // A partner window ("UWCALENDAR"): its chosen value, empty when none was chosen.
  virtual std::string OpenPartner(const std::string& partnerId,
                                  const std::vector<std::string>& args) = 0;
  // What the person answered while a run waited for another run's lock.
  enum class TWaitAnswer {
    Wait,    // nothing: the run tries the lock again
    GiveUp,  // Esc: the wait is given up, the window stays
    Exit,    // `stopButton` pressed: the wait is given up, and the window is to close
  };
  // While a run waits for another run's lock: lets at most `step` pass, the window kept alive
  // meanwhile, and says whether the person asked to stop waiting. Without a window there is no
  // one to ask: it sleeps.
  virtual TWaitAnswer WaitForLedger(std::chrono::milliseconds step, const TControl* stopButton);
};
