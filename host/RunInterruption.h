// A stop asked for from outside the run (a signal such as Ctrl-C): the run's guard raises
// ERunInterrupted at its next write, so the run ends as a failure does, its report and
// summary written and, with --atomic, rolled back, instead of dying between two statements.
#pragma once

#include <string>

#include "platform/EDatabaseError.h"

// Safe in a signal handler.
void InterruptRun(int signal) noexcept;
// The signal that asked for the stop, 0 when none did.
int RunInterruption() noexcept;
// For the next run in the same process.
void ClearRunInterruption() noexcept;
// "SIGINT", "SIGTERM", ...
std::string SignalName(int signal);

class ERunInterrupted : public EDatabaseError {
 public:
  ERunInterrupted(int signal, const std::string& message, std::string statement)
      : EDatabaseError(message, std::move(statement)), FSignal(signal) {}
  // Out of line so the type info lives once, in the host library.
  ~ERunInterrupted() override;
  int Signal() const { return FSignal; }

 private:
  int FSignal;
};
