// The test's host application setup.
#include "tests/support/THostScope.h"

#include "host/THostApplication.h"

THostScope::THostScope(std::unique_ptr<TkqDECoder> session, TFrontEnd& frontEnd) {
  THostApplication& application = THostApplication::Instance();
  // Has to come before the setters: it clears the session and the front end, so a later call would
  // undo both.
  application.Reset();
  application.SetSession(std::move(session));
  application.SetFrontEnd(&frontEnd);
}

THostScope::~THostScope() {
  THostApplication::Instance().Reset();
}

TkqDECoder& THostScope::Session() {
  // Looked up on each call; the scope holds no pointer.
  return THostApplication::Instance().Session();
}
