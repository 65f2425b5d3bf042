// Lock and transaction of a headless re-post, from its options to its messages.
#include "app/GuardedRun.h"

#include "host/ELedgerBusy.h"

TRunGuardOptions GuardOptions(const TOptions& options, std::string range) {
  TRunGuardOptions guard;
  guard.Atomic = options.Atomic;
  guard.WaitSeconds = options.WaitSeconds;
  guard.User = options.User;
  guard.Range = [range = std::move(range)] { return range; };
  return guard;
}

bool StartGuardedRun(TRunGuard& guard, std::ostream& err, std::string& refusal) {
  // Without it a run that waits for the lock would sit silent for up to --wait seconds.
  guard.SetOnWaiting([&err](const std::string& text) { err << "erphost: " << text << '\n'; });
  bool started = false;
  try {
    guard.StartRun();
    started = true;
  } catch (const ELedgerBusy& busy) {
    refusal = busy.what();
    err << "erphost: " << refusal << '\n';
  }
  guard.SetOnWaiting(nullptr);
  return started;
}

void ReportRollback(const TRunGuard& guard, std::ostream& err) {
  if (guard.RolledBack()) {
    err << "erphost: --atomic: the run was rolled back, nothing was changed in the database\n";
  }
}
