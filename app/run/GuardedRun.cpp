// Lock and transaction of a headless re-post, from its options to its messages.
#include "app/run/GuardedRun.h"

#include <iostream>

#include "app/run/TExitStatus.h"
#include "app/run/TRunEnd.h"
#include "host/ELedgerBusy.h"
#include "host/RunInterruption.h"

TRunGuardOptions GuardOptions(const TOptions& options, std::string range) {
  TRunGuardOptions guard;
  guard.Atomic = options.Atomic;
  guard.WaitSeconds = options.WaitSeconds;
  guard.User = options.User;
  guard.Range = [range = std::move(range)] { return range; };
  guard.OnWarning = [](const std::string& text) {
    std::cerr << "erphost: warning: " << text << '\n';
  };
  return guard;
}

int StartGuardedRun(TRunGuard& guard, std::ostream& err, TRunReport& report) {
  // Without it a run that waits for the lock would sit silent for up to --wait seconds.
  guard.SetOnWaiting([&err](const std::string& text) { err << "erphost: " << text << '\n'; });
  int status = ExitDone;
  try {
    guard.StartRun();
  } catch (const ELedgerBusy& busy) {
    err << "erphost: " << busy.what() << '\n';
    status = TRunEnd::Of(TRunOutcome::Busy, busy.what()).Record(report);
  } catch (const ERunInterrupted& interrupted) {
    err << "erphost: " << interrupted.what() << '\n';
    status = TRunEnd::Stopped(128 + interrupted.Signal(), interrupted.what()).Record(report);
  }
  guard.SetOnWaiting(nullptr);
  return status;
}

void TellRolledBack(const TRunGuard& guard, std::ostream& err, bool told) {
  if (guard.RolledBack() && !told) {
    err << "erphost: --atomic: the run was rolled back, nothing was changed in the database\n";
  }
}
