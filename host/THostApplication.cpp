// The host application's process-wide state.
#include "host/THostApplication.h"

#include <stdexcept>

// Keeps one process-wide object, built on first use, with the session, the front end, the last
// error and the run-end listeners. Session and FrontEnd raise until both are set. LogError marks a
// run failed, EndRun tells the listeners and clears the mark, and Reset goes back to the unset
// state.
THostApplication& THostApplication::Instance() {
  static THostApplication application;
  return application;
}

TkqDECoder& THostApplication::Session() {
  if (!FSession) throw std::logic_error("THostApplication: no session was set");
  return *FSession;
}

TFrontEnd& THostApplication::FrontEnd() {
  if (FFrontEnd == nullptr) throw std::logic_error("THostApplication: no front end was set");
  return *FFrontEnd;
}

void THostApplication::LogError(const std::string& text) {
  FLastError = text;
  FRunFailed = true;
}

void THostApplication::FlushSession() {
  if (FSession) FSession->Flush();
}

void THostApplication::Reset() {
  FSession.reset();
  FFrontEnd = nullptr;
  FLastError.clear();
  FRunFailed = false;
  FRunEndListeners.clear();
}

void THostApplication::OnRunEnd(std::function<void()> listener) {
  FRunEndListeners.push_back(std::move(listener));
}

void THostApplication::EndRun() {
  // Cleared even when a listener raises, so the next run does not start out failed.
  struct TClearFailure {
    bool& Failed;
    ~TClearFailure() { Failed = false; }
  } clear{FRunFailed};
  // Before the listeners, so the cache is gone even when one of them raises; the failed mark still
  // stands while they run.
  DropReadCache();
  for (const auto& listener : FRunEndListeners) listener();
}

void THostApplication::DropReadCache() {
  if (FSession) FSession->DropReadCache();
}
