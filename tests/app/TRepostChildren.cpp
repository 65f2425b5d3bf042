// Child erphost re-posts on a demo company.
#include "tests/app/TRepostChildren.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

// A constructor cannot end a test with ASSERT, so a failed mkdtemp just leaves FDir empty for
// SetUp to catch. The pattern is a writable array because mkdtemp fills in the X's in place.
TRepostChildren::TRepostChildren(int lines) : FDatabase(GetParam()), FLines(lines) {
  char pattern[] = "/tmp/erphost-children-XXXXXX";
  if (mkdtemp(pattern) != nullptr) FDir = pattern;
}

TRepostChildren::~TRepostChildren() {
  fs::remove_all(FDir);
}

void TRepostChildren::SetUp() {
  ASSERT_FALSE(FDir.empty());
  const TResult init = Wait(
      Start({"init", "--db", FDatabase.Target(), "--demo", "--lines", std::to_string(FLines)}));
  ASSERT_EQ(init.Status, 0) << init.Err;
  // One undisturbed re-post gives the baseline, so FRebuilt is read only after this child has
  // ended with status 0.
  const TResult clean = Wait(Repost({}));
  ASSERT_EQ(clean.Status, 0) << clean.Err;
  FRebuilt = Ledger();
}

TChild TRepostChildren::Start(const std::vector<std::string>& args,
                              const std::vector<std::string>& environment) {
  std::vector<std::string> all{ERPHOST_PATH};
  all.insert(all.end(), args.begin(), args.end());
  TChild child;
  // The counter goes up first, so the files are stderr-1, stderr-2 and so on, and children running
  // side by side do not mix their output.
  child.Err = FDir / ("stderr-" + std::to_string(++FChildren));
  child.Pid = StartProgram(all, "/dev/null", child.Err, environment);
  return child;
}

TChild TRepostChildren::Repost(const std::vector<std::string>& extra) {
  std::vector<std::string> args{"repost",   "--db", FDatabase.Target(), "--from",
                                "20261101", "--to", "20261231",         "--quiet"};
  args.insert(args.end(), extra.begin(), extra.end());
  return Start(args);
}

TResult TRepostChildren::Wait(const TChild& child) {
  TResult result;
  result.Status = WaitProgram(child.Pid);
  result.Err = ReadWholeFile(child.Err);
  return result;
}

TRows TRepostChildren::Ledger() {
  TRows rows = FDatabase.Query("select * from JSKKCA");
  // The select has no order, so rows are sorted here to make two ledgers comparable with ==.
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::string> TRepostChildren::HoldBefore(int nth, const std::string& prefix) {
  const fs::path gate = FDir / "gate";
  // A marker left by an earlier hold would make WaitUntilHeld return true at once.
  fs::remove(FDir / "gate.held");
  std::ofstream(gate) << "closed\n";
  return {"VARNEX_TEST_HOLD_AT=" + std::to_string(nth) + ":" + prefix,
          "VARNEX_TEST_HOLD_GATE=" + gate.string()};
}

bool TRepostChildren::WaitUntilHeld(pid_t pid, const fs::path& err) {
  // Generous: a loaded machine of two cores may take long to get there, but it does get there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(FDir / "gate.held")) return true;
    siginfo_t info{};
    // WNOWAIT leaves an ended child collectable, so Wait can still fetch its status. With WNOHANG
    // a running child also gives 0, but si_pid then stays 0.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      ADD_FAILURE() << "the run ended before it reached the hold point; it said:\n"
                    << ReadWholeFile(err);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the run did not reach the hold point within 5 minutes; it said:\n"
                << ReadWholeFile(err);
  return false;
}

void TRepostChildren::ReleaseHold() {
  // Removing the gate file is what opens it.
  fs::remove(FDir / "gate");
}
