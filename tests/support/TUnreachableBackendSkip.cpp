// Marks the tests of an unreachable backend skipped as they start.
#include "tests/support/TUnreachableBackendSkip.h"

#include <set>

void TUnreachableBackendSkip::OnTestStart(const testing::TestInfo& test) {
  if (test.value_param() == nullptr || test.value_param() != FBackend) return;
  // What GTEST_SKIP() records; here it lands before the fixture is constructed, and the run
  // then neither builds the fixture nor calls the body.
  testing::internal::AssertHelper(testing::TestPartResult::kSkip, __FILE__, __LINE__,
                                  FReason.c_str()) = testing::Message();
}

void TUnreachableBackendSkip::InstallOnce(const std::string& backend, const std::string& reason) {
  static std::set<std::string> installed;
  if (!installed.insert(backend).second) return;
  testing::UnitTest::GetInstance()->listeners().Append(
      new TUnreachableBackendSkip(backend, reason));
}
