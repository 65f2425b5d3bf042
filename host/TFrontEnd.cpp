// What a front end does that has nothing to show: the wait for a lock as a plain sleep.
#include "host/TFrontEnd.h"

#include <thread>

TFrontEnd::TWaitAnswer TFrontEnd::WaitForLedger(std::chrono::milliseconds step,
                                                const TControl* /*stopButton*/) {
  std::this_thread::sleep_for(step);
  return TWaitAnswer::Wait;
}
