// erphost re-posts run as child processes on a demo company of one backend, and the ledger they
// leave, for tests of what happens between runs and to a run from outside.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"
#include "tests/support/TTestDatabase.h"

using TRows = std::vector<std::vector<std::string>>;

struct TChild {
  pid_t Pid = -1;
  std::filesystem::path Err;
};

struct TResult {
  int Status = -1;
  std::string Err;
};

class TRepostChildren : public testing::TestWithParam<TBackend> {
 protected:
  // A demo company of `lines` loan-out lines, re-posted once.
  explicit TRepostChildren(int lines = 300);
  ~TRepostChildren() override;
  void SetUp() override;

  // `environment` ("NAME=value") is set over this process's own.
  TChild Start(const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {});
  // `repost --quiet` of the demo's open months, with `extra` options.
  TChild Repost(const std::vector<std::string>& extra);
  static TResult Wait(const TChild& child);

  // The environment that holds a run before the `nth` statement starting with `prefix` (the
  // host's test hold point), its gate closed; the run waits there until ReleaseHold, a stop
  // signal or its death.
  std::vector<std::string> HoldBefore(int nth, const std::string& prefix);
  // Waits until `pid` is held there; false, after failing the test with what the run said
  // (`err`), when it ended or was not held in time.
  bool WaitUntilHeld(pid_t pid, const std::filesystem::path& err);
  bool WaitUntilHeld(const TChild& child) { return WaitUntilHeld(child.Pid, child.Err); }
  void ReleaseHold();
  // Every ledger row, sorted.
  TRows Ledger();

  TTestDatabase FDatabase;
  std::filesystem::path FDir;
  int FChildren = 0;
  // What one run alone leaves: the ledger every other outcome is held to.
  TRows FRebuilt;

 private:
  int FLines;
};
