// The free-disk check on MariaDB, on a server of its own whose data lie on a small file system:
// a delete whose undo log would not fit into what the server says is free is refused before it
// runs, and a user to whom the server does not tell its disk is told that nothing is checked.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/demo/TDemoCompany.h"
#include "tests/odbc/TMariadbDatabase.h"
#include "tests/support/ShellRun.h"

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

const std::string kScript = std::string(VARNEX_SOURCE_DIR) + "/scripts/mariadb-test-server.sh";

class MariadbFreeDiskTest : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_MARIADB();
    FDisk = fs::path(testing::TempDir()) / ("varnex-disk-" + std::to_string(getpid()));
    fs::create_directories(FDisk);
    // Room for the server's own files (its redo log alone is 96 MB), a small company and the
    // undo log of its re-post, which a busy server purges late.
    if (mount("tmpfs", FDisk.c_str(), "tmpfs", 0, "size=400m") != 0)
      GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    FMounted = true;
    const TShellRun started =
        ShellRun("TMPDIR=" + Quoted(FDisk.string()) + " " + kScript + " start");
    ASSERT_EQ(started.Status, 0) << started.Output;
    FTarget = started.Output.substr(0, started.Output.find('\n'));
    const TShellRun init = ShellRun(std::string(VARNEX_ERPHOST) + " init --db " + Quoted(FTarget) +
                                    " --demo --lines 3000");
    ASSERT_EQ(init.Status, 0) << init.Output;
  }
  void TearDown() override {
    if (!FTarget.empty()) ShellRun(kScript + " stop " + Quoted(FTarget));
    if (FMounted) umount(FDisk.c_str());
    std::error_code ignored;
    fs::remove_all(FDisk, ignored);
  }
  TShellRun Repost(const std::string& target) {
    return ShellRun(std::string(VARNEX_ERPHOST) + " repost --db " + Quoted(target) + " --from " +
                    TDemoCompany::kFrom + " --to " + TDemoCompany::kTo);
  }
  TRows Ledger() {
    std::unique_ptr<TDatabase> db = OpenDatabase(FTarget, TOpenMode::MustExist);
    return TMariadbDatabase::QueryOn(*db, "select count(*), sum(KCA019) from JSKKCA");
  }

  fs::path FDisk;
  bool FMounted = false;
  std::string FTarget;
};

TEST_F(MariadbFreeDiskTest, ADeleteWithoutRoomForItsUndoLogIsRefusedBeforeItRuns) {
  const TRows before = Ledger();
  // Room for the lock's note, not for the undo log of a delete of some 3,000 rows.
  struct statvfs disk {};
  ASSERT_EQ(statvfs(FDisk.c_str(), &disk), 0);
  const uintmax_t fill = disk.f_bavail * disk.f_frsize - 1024 * 1024;
  {
    std::ofstream filler(FDisk / "filler", std::ios::binary);
    const std::string block(64 * 1024, 'x');
    for (uintmax_t written = 0; written + block.size() <= fill; written += block.size())
      filler << block;
  }
  const TShellRun refused = Repost(FTarget);
  EXPECT_EQ(refused.Status, 1) << refused.Output;
  for (const std::string& said :
       {std::string("not enough free disk for this delete of 3000 rows: the MariaDB server's "
                    "undo log needs about "),
        "MB are free on its disk '" + FDisk.string() + "'; nothing was deleted",
        std::string("delete from JSKKCA"), std::string("43 借出单: deleted 0, wrote 0")})
    EXPECT_NE(refused.Output.find(said), std::string::npos) << said << "\n" << refused.Output;
  EXPECT_EQ(Ledger(), before);

  fs::remove(FDisk / "filler");
  const TShellRun room = Repost(FTarget);
  EXPECT_EQ(room.Status, 0) << room.Output;
  EXPECT_EQ(room.Output.find("warning"), std::string::npos) << room.Output;
}

TEST_F(MariadbFreeDiskTest, AServerThatDoesNotTellItsDiskIsSaidToBeUnchecked) {
  // information_schema.DISKS shows nothing to a user without the FILE privilege.
  std::unique_ptr<TDatabase> db = OpenDatabase(FTarget, TOpenMode::MustExist);
  db->Execute("create user clerk@localhost");
  db->Execute("grant all on erp.* to clerk@localhost");
  std::string clerk = FTarget;
  clerk.replace(clerk.find("UID=root"), 8, "UID=clerk");
  const TShellRun run = Repost(clerk);
  EXPECT_EQ(run.Status, 0) << run.Output;
  const std::string warning =
      "erphost: warning: the MariaDB server does not tell the free space of its disk "
      "(information_schema.DISKS needs the plug-in \"disks\" and the FILE privilege), so no "
      "delete is checked for the room its undo log needs; the run goes on\n";
  const size_t told = run.Output.find(warning);
  EXPECT_NE(told, std::string::npos) << run.Output;
  EXPECT_EQ(run.Output.find(warning, told + 1), std::string::npos) << "told once";
}

}  // namespace
