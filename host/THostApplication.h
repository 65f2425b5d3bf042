// The host application's state, set up by erphost (or a test) before StartPlug is called.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/TFrontEnd.h"
#include "host/TkqDECoder.h"

class THostApplication {
 public:
  static THostApplication& Instance();

  // Both must be set before DsPlugIn runs; the application does not own the front end.
  void SetSession(std::unique_ptr<TkqDECoder> session) { FSession = std::move(session); }
  TkqDECoder& Session();  // raises std::logic_error when unset
  void SetFrontEnd(TFrontEnd* frontEnd) { FFrontEnd = frontEnd; }
  TFrontEnd& FrontEnd();  // raises std::logic_error when unset
  // The cause of a failed run, kept because the job only says that it failed.
  void LogError(const std::string& text);
  const std::string& LastError() const { return FLastError; }
  // A run ends with its final message, a logged failure or the window closing; what the host
  // holds around a run (lock, transaction, cache) is let go here. Ending no run does no harm.
  void OnRunEnd(std::function<void()> listener) { FRunEndListeners.push_back(std::move(listener)); }
  void EndRun();
  // Whether a failure was logged since the last run ended; listeners of EndRun read it.
  bool RunFailed() const { return FRunFailed; }
  void Reset();  // drops session, front end and listeners (tests)

 private:
  std::unique_ptr<TkqDECoder> FSession;
  TFrontEnd* FFrontEnd = nullptr;
  std::string FLastError;
  std::vector<std::function<void()>> FRunEndListeners;
  bool FRunFailed = false;
};
