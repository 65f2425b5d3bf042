// The host application's process-wide state.
#include "host/THostApplication.h"

#include <stdexcept>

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
}

void THostApplication::FlushSession() {
  if (FSession) FSession->Database().Flush();
}

void THostApplication::Reset() {
  FSession.reset();
  FFrontEnd = nullptr;
  FLastError.clear();
}
