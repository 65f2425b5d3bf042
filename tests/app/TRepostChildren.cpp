// Child erphost re-posts on a demo company.
#include "tests/app/TRepostChildren.h"

#include <stdlib.h>

#include <algorithm>

namespace fs = std::filesystem;

// Builds a demo ledger with child processes and keeps it in FRebuilt as the yardstick for later
// runs. Start launches a child without waiting, so a test can signal it or run several, and Wait
// must follow to collect its status and error text.
TRepostChildren::TRepostChildren(int lines) : FDatabase(GetParam()), FLines(lines) {
  char pattern[] = "/tmp/erphost-children-XXXXXX";
  if (mkdtemp(pattern) != nullptr) FDir = pattern;
}

TRepostChildren::~TRepostChildren() {
  fs::remove_all(FDir);
}

void TRepostChildren::SetUp() {
  // ASSERT macros cannot be used in a constructor, so a failed mkdtemp surfaces here as an empty
  // path.
  ASSERT_FALSE(FDir.empty());
  const TResult init = Wait(
      Start({"init", "--db", FDatabase.Target(), "--demo", "--lines", std::to_string(FLines)}));
  ASSERT_EQ(init.Status, 0) << init.Err;
  const TResult clean = Wait(Repost({}));
  ASSERT_EQ(clean.Status, 0) << clean.Err;
  FRebuilt = Ledger();
}

TChild TRepostChildren::Start(const std::vector<std::string>& args) {
  std::vector<std::string> all{ERPHOST_PATH};
  all.insert(all.end(), args.begin(), args.end());
  TChild child;
  // The running number keeps children that overlap from sharing one error file.
  child.Err = FDir / ("stderr-" + std::to_string(++FChildren));
  child.Pid = StartProgram(all, "/dev/null", child.Err);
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
  // Read only once the child has ended, so its text is complete.
  result.Err = ReadWholeFile(child.Err);
  return result;
}

TRows TRepostChildren::Ledger() {
  TRows rows = FDatabase.Query("select * from JSKKCA");
  // Sorting whole text rows here makes ledgers comparable whatever order the backend returns.
  std::sort(rows.begin(), rows.end());
  return rows;
}
