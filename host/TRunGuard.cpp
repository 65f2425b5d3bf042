// The ledger lock and the all-or-nothing transaction around each run of the job.
#include "host/TRunGuard.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "host/ELedgerBusy.h"
#include "host/RunInterruption.h"
#include "host/THostApplication.h"
#include "host/TestHoldPoint.h"

ELedgerBusy::~ELedgerBusy() = default;

namespace {

// Stops the run before the write `sql` when a signal asked for it; what the run did so far
// stays, or is rolled back with the run when it is atomic. Reads go on: the host's own counts
// after a failure still need them, and the plug-in writes again within one row's lookups.
void StopWhenInterrupted(const std::string& sql) {
  if (const int signal = RunInterruption()) {
    throw ERunInterrupted(signal, "stopped by " + SignalName(signal) + " before this statement",
                          sql);
  }
}

}  // namespace

TRunGuard::TRunGuard(std::unique_ptr<TDatabase> inner, std::unique_ptr<TLedgerLock> lock,
                     TRunGuardOptions options)
    : TForwardingDatabase(*inner),
      FLock(std::move(lock)),
      FInner(std::move(inner)),
      FOptions(std::move(options)) {
  if (!FOptions.Atomic && FOptions.GroupWrites)
    FGroup = std::make_unique<TCommitGroup>(*FInner, FOptions.OnWarning, FOptions.GroupAge);
}

TRunGuard::~TRunGuard() {
  if (!FInRun) return;
  if (FGroup) {
    // One at a time, these writes would have been committed already.
    try {
      FGroup->Commit();
    } catch (const std::exception&) {
      // The group repaired what it could; the run's failure is reported elsewhere.
    }
  }
  if (FInner->InPass()) {
    try {
      FInner->EndPass();
    } catch (const std::exception&) {
      // A pass that cannot be committed is undone whole; the run's failure says so elsewhere.
    }
  }
  if (FInTransaction) {
    try {
      FInner->Rollback();
    } catch (const std::exception&) {
      // Closing the connection below rolls back what is left open all the same.
    }
  }
  try {
    FLock->Release();
  } catch (const std::exception&) {
    // A lock that cannot be let go is on a lost connection, and went with it.
  }
}

void TRunGuard::Execute(const std::string& sql) {
  if (!FInRun) StartRun();
  HoldForTestsBefore(sql);
  StopWhenInterrupted(sql);
  // No check of the lock here: where it can be lost (PostgreSQL) it is held by the session the
  // write goes through, and a write there after its loss fails (an open group then goes, as
  // its writes would have after the loss).
  if (FGroup) {
    FGroup->Execute(sql);
  } else {
    FInner->Execute(sql);
  }
}

std::unique_ptr<TDataSet> TRunGuard::Open(const std::string& sql) {
  return FGroup ? FGroup->Open(sql) : FInner->Open(sql);
}

std::vector<std::unique_ptr<TDataSet>> TRunGuard::ReadAhead(
    const std::vector<std::string>& selects) {
  return FGroup ? FGroup->ReadAhead(selects) : FInner->ReadAhead(selects);
}

void TRunGuard::Flush() {
  if (FGroup && FGroup->IsOpen()) {
    FGroup->Commit();
  } else {
    FInner->Flush();
  }
}

void TRunGuard::BeginPass(const TPassTables& tables) {
  if (!FInRun) StartRun();
  if (FGroup && FGroup->IsOpen()) FGroup->Commit();
  FInner->BeginPass(tables);
  FPassRows = tables.Rows;
}

void TRunGuard::EndPass() {
  if (!FInner->InPass()) return;
  // The pass's writes are committed only while the lock is ours.
  try {
    if (FInRun) FLock->Confirm();
  } catch (const std::exception&) {
    if (FGroup) DropGroup();
    DropPass();
    throw;
  }
  if (FGroup && FGroup->IsOpen()) FGroup->Commit();
  FInner->EndPass();
}

void TRunGuard::RollbackPass() {
  if (FGroup) DropGroup();
  FInner->RollbackPass();
}

void TRunGuard::DropPass() {
  if (!FInner->InPass()) return;
  try {
    FInner->RollbackPass();
  } catch (const std::exception&) {
    // A lost connection has rolled it back already.
  }
}

void TRunGuard::DropGroup() {
  try {
    FGroup->Rollback();
  } catch (const std::exception&) {
    // A lost connection has rolled it back already.
  }
}

void TRunGuard::StartRun() {
  if (FInRun) return;
  FRolledBack = false;
  const TLockHolder holder =
      TLockHolder::Here(FOptions.User, FOptions.Range ? FOptions.Range() : std::string());
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(FOptions.WaitSeconds);
  bool told = false;
  while (!FLock->TryAcquire(holder)) {
    TLockWait wait;
    wait.Holder = FLock->HeldBy();
    wait.Database = FInner->Describe();
    wait.WaitSeconds = FOptions.WaitSeconds;
    wait.Left = std::max(std::chrono::milliseconds(0),
                         std::chrono::duration_cast<std::chrono::milliseconds>(
                             deadline - std::chrono::steady_clock::now()));
    if (!told && FOptions.WaitSeconds > 0 && FOnWaiting) {
      told = true;
      FOnWaiting("another re-post holds the ledger of " + wait.Database + ": " + wait.Holder +
                 "; waiting up to " + std::to_string(FOptions.WaitSeconds) + " s for it");
    }
    if (const int signal = RunInterruption()) {
      throw ERunInterrupted(signal,
                            "stopped by " + SignalName(signal) +
                                " while waiting for the ledger's lock, nothing was written",
                            std::string());
    }
    if (wait.Left.count() == 0) {
      const std::string text = "another re-post holds the ledger of " + wait.Database + ": " +
                               wait.Holder + "; waited " + std::to_string(FOptions.WaitSeconds) +
                               " s, nothing was written";
      if (FOnRefused) FOnRefused(text, wait);
      throw ELedgerBusy(text);
    }
    const auto step = std::min(wait.Left, std::chrono::milliseconds(FPollMilliseconds));
    if (!FWaitStep) {
      std::this_thread::sleep_for(step);
    } else if (!FWaitStep(wait, step)) {
      throw ELedgerBusy("the wait for the ledger's lock of " + wait.Database + " (held by " +
                        wait.Holder + ") was given up, nothing was written");
    }
  }
  if (FOptions.Atomic) {
    try {
      FInner->Begin();
    } catch (...) {
      FLock->Release();
      throw;
    }
    FInTransaction = true;
  }
  FInRun = true;
  // Told per run, so that whoever set the application up since (a Reset drops listeners) is
  // still heard; the run's token makes the listener of an ended run, or of a guard that is
  // gone, do nothing.
  FRunToken = std::make_shared<TRunGuard*>(this);
  if (FOptions.EndsWithTheJob)
    THostApplication::Instance().OnRunEnd([token = std::weak_ptr<TRunGuard*>(FRunToken)] {
      if (const auto guard = token.lock())
        (*guard)->EndRun(THostApplication::Instance().RunFailed());
    });
  if (FOnStarted) FOnStarted();
}

void TRunGuard::EndRun(bool failed) {
  if (!FInRun) return;
  FInRun = false;
  FRunToken.reset();
  std::exception_ptr error;
  // The open group is committed, also for a failed run (one at a time would have kept its
  // writes), and so is an open pass, but only while the lock is ours.
  if ((FGroup && FGroup->IsOpen()) || FInner->InPass()) {
    try {
      FLock->Confirm();
    } catch (const std::exception&) {
      if (FGroup) DropGroup();
      DropPass();
      if (!failed) {
        error = std::current_exception();
        failed = true;
      }
    }
  }
  // Statements still on their way to the database belong to this run: they end before the
  // lock goes, and one that failed fails the run.
  try {
    Flush();
  } catch (const std::exception& flushError) {
    if (failed) {
      THostApplication& application = THostApplication::Instance();
      application.LogError(application.LastError() + "\n" + flushError.what());
    } else {
      error = std::current_exception();
      failed = true;
    }
  }
  // Every write has reached the database: a lock lost up to here may have let another run in,
  // so the run fails (and an atomic one is not committed).
  if (!failed) {
    try {
      FLock->Confirm();
    } catch (const std::exception&) {
      error = std::current_exception();
      failed = true;
      DropPass();
    }
  }
  // A pass that failed keeps what its statements before the failing one left, as a run's
  // writes committed one at a time would have; one that cannot be committed is undone whole.
  if (FInner->InPass()) {
    try {
      FInner->EndPass();
    } catch (const std::exception& passError) {
      if (failed) {
        THostApplication& application = THostApplication::Instance();
        application.LogError(application.LastError() + "\n" + passError.what());
      } else {
        error = std::current_exception();
        failed = true;
      }
    }
  }
  if (FInTransaction) {
    FInTransaction = false;
    FRolledBack = failed;
    try {
      if (failed) {
        FInner->Rollback();
      } else {
        FInner->Commit();
      }
    } catch (...) {
      if (!error) error = std::current_exception();
      if (!failed) {
        FRolledBack = true;
        // The commit's error is the one to report; a transaction a failed commit left open
        // must not stay, and one it closed makes this rollback fail harmlessly.
        try {
          FInner->Rollback();
        } catch (const std::exception&) {
        }
      }
    }
  }
  try {
    FLock->Release();
  } catch (const std::exception& releaseError) {
    // The run's outcome stands: a lock whose session is gone was let go with it.
    if (FOptions.OnWarning)
      FOptions.OnWarning(std::string("the ledger's lock could not be let go (it goes with its "
                                     "session): ") +
                         releaseError.what());
  }
  if (error) std::rethrow_exception(error);
}
