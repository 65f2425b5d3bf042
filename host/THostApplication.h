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
  // The cause of a failed run, kept because the job only says that it failed; marks the run
  // failed for its end (EndRun), which it does not bring about.
  void LogError(const std::string& text);
  const std::string& LastError() const { return FLastError; }
  void Reset();  // drops session, front end and run-end listeners (tests)

  // A run ends with the job's final message, a failure the job caught or the window's close;
  // what the host keeps for one run (the read cache) must not reach the next.
  void OnRunEnd(std::function<void()> listener);
  void EndRun();
  // Drops what the session read for the run; also when a check refused it, so the next try
  // reads afresh what the user may have changed meanwhile.
  void DropReadCache();
  // Waits for the session's statements still on their way to the database; raises the first
  // failure among them (EDatabaseError). Nothing to do without a session.
  void FlushSession();
  // Whether a failure was logged since the last run ended; listeners of EndRun read it.
  bool RunFailed() const { return FRunFailed; }

 private:
  std::unique_ptr<TkqDECoder> FSession;
  TFrontEnd* FFrontEnd = nullptr;
  std::string FLastError;
  std::vector<std::function<void()>> FRunEndListeners;
  bool FRunFailed = false;
};
