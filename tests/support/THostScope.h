// Installs a session and a front end in the host application for one test.
#pragma once

#include <memory>

#include "host/TFrontEnd.h"
#include "host/TkqDECoder.h"

class THostScope {
 public:
  // The front end must outlive the scope; the session is handed to the application.
  THostScope(std::unique_ptr<TkqDECoder> session, TFrontEnd& frontEnd);
  // Resets the application (session, front end, last error), so no test sees another's.
  ~THostScope();
  THostScope(const THostScope&) = delete;
  THostScope& operator=(const THostScope&) = delete;

  TkqDECoder& Session();
};
