// Skips every test parameterised on a backend this run cannot reach, as the test starts.
#pragma once

#include <gtest/gtest.h>

#include <string>

// A listener on the test run: a test whose parameter prints as `backend` is marked skipped with
// `reason` as it starts, so its SetUp and body never run. GoogleTest still constructs its
// fixture; TTestDatabase stands in for the unreachable server there. The test stays in the
// list: what a binary lists never depends on its environment.
class TUnreachableBackendSkip : public testing::EmptyTestEventListener {
 public:
  TUnreachableBackendSkip(std::string backend, std::string reason)
      : FBackend(std::move(backend)), FReason(std::move(reason)) {}

  void OnTestStart(const testing::TestInfo& test) override;

  // Adds one for `backend` to the run's listeners (which own it); later calls for the same
  // backend add nothing.
  static void InstallOnce(const std::string& backend, const std::string& reason);

 private:
  std::string FBackend;
  std::string FReason;
};
