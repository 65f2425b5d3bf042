// The database as a run of the job sees it: around each run the ledger's lock and, on
// request, one transaction (else the writes committed in groups), while the job itself still
// runs one statement at a time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "host/TCommitGroup.h"
#include "host/db/TDatabase.h"
#include "host/db/TForwardingDatabase.h"
#include "host/db/TLedgerLock.h"

// A run that finds the ledger's lock taken: who holds it, on which database, how long the run
// waits in all and how much of that is left.
struct TLockWait {
  std::string Holder;
  std::string Database;
  int WaitSeconds = 0;
  std::chrono::milliseconds Left{0};
};

struct TRunGuardOptions {
  // The whole run in one transaction: committed when it succeeds, rolled back when it fails.
  bool Atomic = false;
  // Otherwise the writes are committed in groups (TCommitGroup); off, each commits alone.
  bool GroupWrites = true;
  // How old a group may grow before a write ends it (a pass's end always does).
  std::chrono::milliseconds GroupAge = TCommitGroup::kMaxAge;
  // How long a run waits for another run's lock before it is refused.
  int WaitSeconds = 30;
  // Written into the lock for the runs that find it taken.
  std::string User;
  // The range the run re-posts (yyyymmdd-yyyymmdd), asked when the run starts.
  std::function<std::string()> Range;
  // The run ends when the job's does (THostApplication::EndRun); off, only EndRun ends it (a
  // repair runs the job inside its own run, and applies what it computed after the job ended).
  bool EndsWithTheJob = true;
  // Told what went wrong without changing the run's outcome (a lock not let go after a commit).
  std::function<void(const std::string&)> OnWarning;
};

// What it does not change goes to the inner database as it came: SendAhead too, apart from the
// open group (the session sends ahead only selects that read no table the run writes).
class TRunGuard : public TForwardingDatabase {
 public:
  // Each run ends when THostApplication ends it (EndRun) or when the guard goes.
  TRunGuard(std::unique_ptr<TDatabase> inner, std::unique_ptr<TLedgerLock> lock,
            TRunGuardOptions options);
  // A run still open then failed somehow: rolled back, the lock let go.
  ~TRunGuard() override;
  TRunGuard(const TRunGuard&) = delete;
  TRunGuard& operator=(const TRunGuard&) = delete;

  // A statement outside a run starts one first: nothing is written before the lock is held.
  // In a run, a write raises ERunInterrupted when a signal asked the run to stop. A lock that
  // can be lost (PostgreSQL's) is held by the session the database writes through (the lock
  // comes from TDatabase::LedgerLock), so a statement after its loss fails.
  void Execute(const std::string& sql) override;
  std::unique_ptr<TDataSet> Open(const std::string& sql) override;
  std::vector<std::unique_ptr<TDataSet>> ReadAhead(
      const std::vector<std::string>& selects) override;
  // Inside a pass every write since its start is uncommitted, more than the group knows.
  TUncommitted Uncommitted() const override {
    if (!FGroup || Inner().InPass()) return {};
    return {FGroup->Generation(), &FGroup->Uncommitted()};
  }
  // Also ends the open group of writes (the job calls it at the end of each pass).
  void Flush() override;
  // A pass starts the run when none is open, after the group before it is committed; its
  // groups of writes are savepoints inside it. EndPass commits its last group and the pass. A
  // pass that fails is left open: the run's end commits what its statements before the
  // failing one left (all of it is rolled back with an atomic run, or a run whose lock is
  // lost).
  void BeginPass(const TPassTables& tables) override;
  void EndPass() override;
  void RollbackPass() override;
  TPassRows PassRows() const override { return Inner().InPass() ? FPassRows : TPassRows(); }

  // Takes the lock, waiting up to WaitSeconds, then begins the transaction when atomic. Raises
  // ELedgerBusy naming the holder, after telling OnRefused (or when the wait step gave up);
  // ERunInterrupted when a signal asked to stop while it waited.
  void StartRun();
  // Waits for the statements still on their way, commits (unless `failed` or one of them
  // failed) or rolls back, and lets the lock go. A failure of a run that had not failed (a
  // statement on its way, the commit) rolls back and raises; one of a failed run is added to
  // the logged cause. A lock lost by then fails the run (an atomic one is rolled back); one
  // that cannot be let go after the run is only a warning.
  void EndRun(bool failed);
  bool InRun() const { return FInRun; }
  // The last run that ended was rolled back: nothing it did was kept.
  bool RolledBack() const { return FRolledBack; }
  // Told the refusal's text and its parts before ELedgerBusy is raised (a window shows it in a
  // box); not told when the wait was given up.
  void SetOnRefused(std::function<void(const std::string&, const TLockWait&)> onRefused) {
    FOnRefused = std::move(onRefused);
  }
  // Replaces the sleep between two tries of the lock: it lets at most `step` pass (a window
  // answers its window system meanwhile) and returns false when the wait is to be given up,
  // which raises ELedgerBusy with nothing written.
  using TWaitStep = std::function<bool(const TLockWait& wait, std::chrono::milliseconds step)>;
  void SetWaitStep(TWaitStep waitStep) { FWaitStep = std::move(waitStep); }
  // Told once, when a run that may wait finds the lock taken, who holds it.
  void SetOnWaiting(std::function<void(const std::string&)> onWaiting) {
    FOnWaiting = std::move(onWaiting);
  }
  // Told when a run has started: its lock held, its transaction begun (a window counts what
  // the ledger held before the run).
  void SetOnStarted(std::function<void()> onStarted) { FOnStarted = std::move(onStarted); }
  // The time between two tries of the lock while waiting.
  void SetPollMilliseconds(int milliseconds) { FPollMilliseconds = milliseconds; }

 private:
  // Rolls the open group back, as a lock found lost requires.
  void DropGroup();
  // Rolls an open pass back, keeping quiet about a failure (a lost connection took it along).
  void DropPass();

  // The lock outlives the database: an SQLite lock's descriptor closed while the database's
  // connection is open would drop SQLite's own locks on the file. So the guard owns the
  // database here, after the lock, and its base only borrows it.
  std::unique_ptr<TLedgerLock> FLock;
  std::unique_ptr<TDatabase> FInner;
  TRunGuardOptions FOptions;
  // The writes of a run that is not atomic, when grouped; refers to FInner.
  std::unique_ptr<TCommitGroup> FGroup;
  std::function<void(const std::string&, const TLockWait&)> FOnRefused;
  TWaitStep FWaitStep;
  std::function<void()> FOnStarted;
  std::function<void(const std::string&)> FOnWaiting;
  int FPollMilliseconds = 200;
  TPassRows FPassRows;
  bool FInRun = false;
  bool FInTransaction = false;
  bool FRolledBack = false;
  // Lives for one run; the application's listener holds it weakly.
  std::shared_ptr<TRunGuard*> FRunToken;
};
