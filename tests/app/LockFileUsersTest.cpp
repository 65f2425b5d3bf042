// Every OS user who may write an SQLite database may run the job on it, whoever ran it first;
// what stands at the lock's description name never blocks them unless it is a directory.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/db/TLedgerLock.h"
#include "tests/app/TErphostRun.h"

namespace {

namespace fs = std::filesystem;

// Two users without a name on most machines: neither owns the database nor is in its group.
constexpr int kFirstUser = 65534;
constexpr int kSecondUser = 65533;

class LockFileUsersTest : public TErphostRun {
 protected:
  void SetUp() override {
    TErphostRun::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "switching to other users needs root";
    InitDemo(20);
    // A shared folder and a database every user may write, as a team would set them up.
    fs::permissions(FDir, fs::perms::all | fs::perms::sticky_bit);
    for (const char* suffix : {"", "-wal", "-shm"})
      if (fs::exists(Db() + suffix)) fs::permissions(Db() + suffix, kEveryoneWrites);
  }

  TRunOutput RunAs(int user) {
    return RunProgram(
        {"/usr/bin/setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(user),
         "--clear-groups", ERPHOST_PATH, "repost", "--db", Db(), "--from", "20261101", "--to",
         "20261231", "--quiet", "--user", "erp"},
        FDir);
  }

  static constexpr fs::perms kEveryoneWrites = fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read | fs::perms::group_write |
                                               fs::perms::others_read | fs::perms::others_write;
};

TEST_F(LockFileUsersTest, UsersWhoMayWriteTheDatabaseRunTheJobOnItInTurn) {
  const std::string lockFile = LedgerLockPath(Db());
  for (int user : {kFirstUser, kSecondUser, kFirstUser}) {
    SCOPED_TRACE("user " + std::to_string(user));
    const TRunOutput run = RunAs(user);
    EXPECT_EQ(run.Status, 0) << run.Err;
  }
  // The first user's umask had no say: the file lets in whom the database lets in.
  struct stat status {};
  ASSERT_EQ(stat(lockFile.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, static_cast<uid_t>(kFirstUser));
  EXPECT_EQ(status.st_mode & 07777, 0666u);
  const auto ledger = Ledger();
  EXPECT_FALSE(ledger.empty());

  // A file another user left narrower (by an older program, or a strict umask) is read, or
  // passed by, and the run goes on; a directory there is named and nothing is written.
  const struct {
    const char* Reason;
    mode_t Mode;
  } narrower[] = {
      {"a file others may only read", 0644},
      {"a file others may not even read", 0600},
  };
  for (const auto& c : narrower) {
    SCOPED_TRACE(c.Reason);
    ASSERT_EQ(chmod(lockFile.c_str(), c.Mode), 0);
    const TRunOutput run = RunAs(kSecondUser);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(Ledger() == ledger) << "the ledger changed";
  }
  ASSERT_TRUE(fs::remove(lockFile));
  fs::create_directory(lockFile);
  Query("update JSKKCA set KCA019 = KCA019 + 1");
  const TRunOutput run = RunAs(kSecondUser);
  EXPECT_EQ(run.Status, 1);
  EXPECT_TRUE(Contains(run.Err,
                       "a directory stands at the name of the lock's description file " + lockFile))
      << run.Err;
  EXPECT_FALSE(Ledger() == ledger) << "the run wrote";
}

}  // namespace
