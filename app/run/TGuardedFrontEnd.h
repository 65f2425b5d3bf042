// The window's front end under a run guard: it tells the guard the range the window re-posts,
// keeps the window alive and stoppable while a run waits for the lock, and tells each run's
// outcome in one box: a refusal in its own, a rolled-back failure as having changed nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/TFrontEnd.h"

class TRunGuard;
struct TLockWait;

class TGuardedFrontEnd : public TFrontEnd {
 public:
  // `inner` must outlive this front end.
  explicit TGuardedFrontEnd(TFrontEnd& inner) : FInner(inner) {}
  // The guard of the session that this front end serves; it must outlive this front end.
  void Watch(TRunGuard& guard);

  // The window's dates as the range of its run, yyyymmdd-yyyymmdd; empty before a window is.
  std::string Range() const;

  // The refusal of a run that waited `wait.WaitSeconds` in vain, in both languages.
  static std::string BusyText(const TLockWait& wait);
  // What the progress line says while a run waits: whom for and how much longer.
  static std::string WaitingText(const TLockWait& wait);

  void FormCreated(TfrmRadical& form) override;
  int32_t RunWindow(TfrmRadical& form) override;
  // The failure that follows a refused run is not shown (its refusal was, or the person gave
  // up the wait); that of a rolled-back run says that nothing was changed, any other what the
  // ledger now holds of each kind the run was to re-post.
  void ShowMessage(const std::string& id, const std::string& text) override;
  std::string OpenPartner(const std::string& partnerId,
                          const std::vector<std::string>& args) override;
  TWaitAnswer WaitForLedger(std::chrono::milliseconds step, const TControl* stopButton) override;

 private:
  bool WaitStep(const TLockWait& wait, std::chrono::milliseconds step);
  // The ledger rows of `kind` in the window's range; -1 when they cannot be counted.
  int64_t CountRows(const std::string& kind) const;
  struct TKindCount {
    std::string Code, Caption;
    int64_t Before = -1;
  };
  void CountBefore();
  std::string LedgerNow(const std::vector<TKindCount>& kinds) const;

  TFrontEnd& FInner;
  TRunGuard* FGuard = nullptr;
  TfrmRadical* FForm = nullptr;
  // Set when the guard refused a run, until that run's final message.
  bool FRefused = false;
  // 退出 gave the wait up: the window closes once the run has ended.
  bool FExitAfterRun = false;
  // The kinds ticked for the run in its order, with their rows when it started.
  std::vector<TKindCount> FKinds;
};
