// The window's front end under a run guard: it tells the guard the range the window re-posts,
// shows a refused run in a message box, and follows a rolled-back failure with a note saying so.
#pragma once

#include <string>

#include "host/TFrontEnd.h"

class TRunGuard;

class TGuardedFrontEnd : public TFrontEnd {
 public:
  // `inner` must outlive this front end.
  explicit TGuardedFrontEnd(TFrontEnd& inner) : FInner(inner) {}
  // The guard of the session that this front end serves; it must outlive this front end.
  void Watch(TRunGuard& guard);

  // The window's dates as the range of its run, yyyymmdd-yyyymmdd; empty before a window is.
  std::string Range() const;

  void FormCreated(TfrmRadical& form) override;
  int32_t RunWindow(TfrmRadical& form) override;
  void ShowMessage(const std::string& id, const std::string& text) override;
  std::string OpenPartner(const std::string& partnerId,
                          const std::vector<std::string>& args) override;

 private:
  TFrontEnd& FInner;
  TRunGuard* FGuard = nullptr;
  TfrmRadical* FForm = nullptr;
};
