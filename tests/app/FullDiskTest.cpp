// A re-post on a disk that fills up: each file erphost writes is held to a size limit
// (RLIMIT_FSIZE), which the system enforces as it does a full disk, with the write refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/QuotedStr.h"
#include "tests/app/RunProgram.h"
#include "tests/support/TTestDatabase.h"

namespace {

namespace fs = std::filesystem;

using TRows = std::vector<std::vector<std::string>>;

struct TResult {
  int Status = -1;
  std::string Err;
};

class FullDiskTest : public testing::Test {
 protected:
  // erphost with every file it writes held to `limitBytes` (0: no limit), stderr kept.
  TResult Run(const std::vector<std::string>& args, rlim_t limitBytes = 0) {
    const fs::path err = fs::path(FDatabase.Target()).concat(".stderr");
    std::vector<std::string> all{ERPHOST_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      FILE* out = freopen(err.c_str(), "w", stderr);
      if (out == nullptr) _exit(126);
      if (limitBytes > 0) {
        // Ignored, the signal leaves the write to fail as on a full disk (it stays ignored
        // across exec).
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limitBytes, limitBytes};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    TResult result;
    result.Status = WaitProgram(pid);
    result.Err = ReadWholeFile(err);
    fs::remove(err);
    return result;
  }

  TResult Repost(const std::vector<std::string>& extra, rlim_t limitBytes = 0) {
    std::vector<std::string> args{"repost",   "--db", FDatabase.Target(), "--from",
                                  "20261101", "--to", "20261231",         "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args, limitBytes);
  }

  void InitDemo(int lines) {
    const TResult init =
        Run({"init", "--db", FDatabase.Target(), "--demo", "--lines", std::to_string(lines)});
    ASSERT_EQ(init.Status, 0) << init.Err;
  }

  TRows Ledger() {
    TRows rows = FDatabase.Query("select * from JSKKCA");
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  TTestDatabase FDatabase{TBackend::Sqlite};
};

TEST_F(FullDiskTest, AFullDiskFailsTheRunWithTheDatabasesMessage) {
  InitDemo(300);
  ASSERT_EQ(Repost({}).Status, 0);
  const TRows rebuilt = Ledger();
  FDatabase.Run("delete from JSKKCA where KCA001 = '44'");
  const TRows before = Ledger();
  // Room for a few dozen pages of log, not for the run.
  constexpr rlim_t kTight = 256 * 1024;

  const struct {
    const char* Label;
    std::vector<std::string> Options;
    bool LeavesAsItWas;
  } cases[] = {
      {"one statement at a time", {}, false},
      {"all or nothing", {"--atomic"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    FDatabase.Run("delete from JSKKCA");
    for (const auto& row : before) {
      std::string values;
      for (const std::string& value : row)
        values += (values.empty() ? "" : ", ") + QuotedStr(value);
      FDatabase.Run("insert into JSKKCA values (" + values + ")");
    }
    ASSERT_EQ(Ledger(), before);

    const TResult full = Repost(c.Options, kTight);
    EXPECT_EQ(full.Status, 1) << full.Err;
    EXPECT_NE(full.Err.find("[203021002]"), std::string::npos) << full.Err;
    // SQLite's own words for the refused write.
    EXPECT_TRUE(full.Err.find("disk I/O error") != std::string::npos ||
                full.Err.find("database or disk is full") != std::string::npos)
        << full.Err;
    if (c.LeavesAsItWas) {
      EXPECT_NE(full.Err.find("nothing was changed"), std::string::npos) << full.Err;
      EXPECT_EQ(Ledger(), before);
    }
    const TResult rerun = Repost({});
    EXPECT_EQ(rerun.Status, 0) << rerun.Err;
    EXPECT_EQ(Ledger(), rebuilt);
  }
}

// The log is checkpointed and cut back long before it grows to a hundred megabytes: a run that
// writes far more log than that fits where each file may hold 48 MB.
TEST_F(FullDiskTest, TheLogStaysBoundedWhateverTheRunWrites) {
  InitDemo(6000);
  constexpr rlim_t kRoom = 48 * 1024 * 1024;
  const TResult bounded = Repost({}, kRoom);
  EXPECT_EQ(bounded.Status, 0) << bounded.Err;
}

}  // namespace
