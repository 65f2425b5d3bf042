// What erphost leaves of an SQLite database's files: its journal mode, its bytes under check, a
// crashed writer's log, a folder it may not write, and the disk a pass's delete needs.
#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/db/sqlite/TSqliteDatabase.h"
#include "platform/EDatabaseError.h"
#include "tests/app/TErphostRun.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFrom = "20261101";
constexpr const char* kTo = "20261231";

// A raw connection of the test's own, as another program of the suite would hold one.
class TRawConnection {
 public:
  explicit TRawConnection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &FDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(FDb);
    }
  }
  ~TRawConnection() { sqlite3_close_v2(FDb); }
  TRawConnection(const TRawConnection&) = delete;
  TRawConnection& operator=(const TRawConnection&) = delete;

  // The first column of the first row of `sql`, or of its last statement's when it has several.
  std::string Value(const std::string& sql) {
    std::string value;
    const char* at = sql.c_str();
    while (*at != '\0') {
      sqlite3_stmt* statement = nullptr;
      const char* tail = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(FDb, at, -1, &statement, &tail), SQLITE_OK)
          << sql << ": " << sqlite3_errmsg(FDb);
      if (statement == nullptr) break;
      const int rc = sqlite3_step(statement);
      EXPECT_TRUE(rc == SQLITE_ROW || rc == SQLITE_DONE) << sql << ": " << sqlite3_errmsg(FDb);
      if (rc == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      }
      sqlite3_finalize(statement);
      at = tail;
    }
    return value;
  }
  sqlite3* Handle() const { return FDb; }

 private:
  sqlite3* FDb = nullptr;
};

std::string JournalMode(const std::string& path) {
  return TRawConnection(path).Value("pragma journal_mode");
}

// A file's size and a digest of its bytes, short enough to show when they differ.
std::string Digest(const fs::path& path) {
  const std::string bytes = ReadWholeFile(path);
  return std::to_string(bytes.size()) + " bytes, digest " +
         std::to_string(std::hash<std::string>()(bytes));
}

// The files of the folder, by name, with their digests.
std::vector<std::pair<std::string, std::string>> Files(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // Beside the program's captured output.
    const std::string name = entry.path().filename();
    if (entry.is_regular_file() && name != "stdout" && name != "stderr") {
      files.emplace_back(entry.path().filename(), Digest(entry.path()));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

class SqliteFilesTest : public TErphostRun {
 protected:
  void TearDown() override {
    if (!FImmutable.empty()) SetImmutable(FImmutable, false);
    if (!FMount.empty()) umount2(FMount.c_str(), MNT_DETACH);
    TErphostRun::TearDown();
  }

  TRunOutput Check(const std::string& db) {
    return Run({"check", "--db", db, "--from", kFrom, "--to", kTo, "--quiet"});
  }
  TRunOutput Repost(const std::string& db) {
    return Run({"repost", "--db", db, "--from", kFrom, "--to", kTo, "--quiet"});
  }

  static bool SetImmutable(const fs::path& path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
  }

  fs::path FImmutable;  // a folder made immutable, made writable again at the end
  fs::path FMount;      // a file system mounted for the test
};

// Another program may rely on a database's journal mode, and it persists in the file: a
// rollback-journal database stays one, and check leaves its every byte and makes no file.
TEST_F(SqliteFilesTest, ARollbackJournalDatabaseKeepsItsModeAndCheckChangesNoByte) {
  InitDemo(300);
  ASSERT_EQ(TRawConnection(Db()).Value("pragma journal_mode=delete"), "delete");
  TRawConnection(Db()).Value("delete from JSKKCA where KCA001 = '44'");
  const auto before = Files(FDir);

  const TRunOutput check = Check(Db());
  EXPECT_EQ(check.Status, 3) << check.Err;  // the deleted rows are missed
  EXPECT_EQ(Files(FDir), before) << "check changed or made a file";

  const TRunOutput repost = Repost(Db());
  EXPECT_EQ(repost.Status, 0) << repost.Err;
  EXPECT_EQ(JournalMode(Db()), "delete");
  EXPECT_FALSE(fs::exists(Db() + "-wal"));
  EXPECT_EQ(Check(Db()).Status, 0);
}

// A writer killed mid-run leaves committed rows in its -wal: check reads them, and leaves the
// log and the database for the next writer to recover, byte for byte.
TEST_F(SqliteFilesTest, CheckLeavesACrashedWritersLogAsItWas) {
  InitDemo(300);
  ASSERT_EQ(JournalMode(Db()), "wal");
  const pid_t writer = fork();
  if (writer == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(Db().c_str(), &db);
    sqlite3_wal_autocheckpoint(db, 0);
    sqlite3_exec(db, "delete from JSKKCA where KCA001 = '44'", nullptr, nullptr, nullptr);
    _exit(0);  // never closed: the log stays as a crash leaves it
  }
  ASSERT_EQ(WaitProgram(writer), 0);
  ASSERT_GT(fs::file_size(Db() + "-wal"), 0U);
  const std::string log = Digest(Db() + "-wal");
  const std::string database = Digest(Db());

  const TRunOutput check = Check(Db());
  EXPECT_EQ(check.Status, 3) << check.Err;  // the writer's delete was seen
  EXPECT_EQ(Digest(Db() + "-wal"), log);
  EXPECT_EQ(Digest(Db()), database);
}

// Nothing was run on a file that holds no ledger, so nothing was written to it either.
TEST_F(SqliteFilesTest, AnEmptyFileStaysEmpty) {
  std::ofstream(Db("empty.sqlite")).close();
  for (const TRunOutput& run : {Check(Db("empty.sqlite")), Repost(Db("empty.sqlite"))}) {
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "nothing was run")) << run.Err;
  }
  EXPECT_EQ(fs::file_size(Db("empty.sqlite")), 0U);
  EXPECT_FALSE(fs::exists(Db("empty.sqlite") + "-wal"));
}

// SQLite makes its -journal or -wal beside the database: a folder that takes no new file is
// named as the reason a re-post cannot run, and check, which only reads, runs there.
TEST_F(SqliteFilesTest, AFolderThatTakesNoFileIsNamedAndCheckStillRuns) {
  const fs::path folder = FDir / "shared";
  fs::create_directory(folder);
  const std::string db = (folder / "demo.sqlite").string();
  InitDemo(300, db);
  ASSERT_EQ(TRawConnection(db).Value("pragma journal_mode=delete"), "delete");
  fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Root writes anyway; an immutable folder takes no new file even from root.
  if (access(folder.c_str(), W_OK) == 0) {
    if (!SetImmutable(folder, true)) GTEST_SKIP() << "this user writes the folder anyway";
    FImmutable = folder;
  }
  const TRunOutput repost = Repost(db);
  EXPECT_EQ(repost.Status, 1) << repost.Err;
  EXPECT_TRUE(Contains(repost.Err, "its folder '" + folder.string() + "' is not writable"))
      << repost.Err;
  const TRunOutput check = Check(db);
  EXPECT_EQ(check.Status, 3) << check.Err;  // the demo's ledger as first posted differs
}

// A pass's delete is one statement, and its log must fit beside the database: on a disk
// without that room it is refused before it runs, with the sizes, and deletes nothing.
TEST_F(SqliteFilesTest, APassDeleteWithoutRoomForItsLogIsRefusedBeforeItRuns) {
  InitDemo(2000);
  const fs::path disk = FDir / "disk";
  fs::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64m") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  }
  FMount = disk;
  const std::string db = (disk / "demo.sqlite").string();
  fs::copy_file(Db(), db);
  const auto ledger = Ledger(db);
  // Room for the run's small writes, not for the log of a delete of some 2,000 rows.
  struct statvfs free {};
  ASSERT_EQ(statvfs(disk.c_str(), &free), 0);
  const uintmax_t left = 512 * 1024;
  const uintmax_t fill = free.f_bavail * free.f_frsize - left;
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(64 * 1024, 'x');
    for (uintmax_t written = 0; written + block.size() <= fill; written += block.size())
      filler << block;
  }

  const TRunOutput repost = Run({"repost", "--db", db, "--from", kFrom, "--to", kTo});
  EXPECT_EQ(repost.Status, 1) << repost.Err;
  EXPECT_TRUE(Contains(repost.Err, "not enough free disk for this delete of ")) << repost.Err;
  EXPECT_TRUE(Contains(repost.Err, "MB are free in '" + disk.string() + "'")) << repost.Err;
  EXPECT_TRUE(Contains(repost.Err, "delete from JSKKCA")) << repost.Err;
  // The pass's line says what it deleted: nothing.
  EXPECT_TRUE(Contains(repost.Err, "43 借出单: deleted 0, wrote 0")) << repost.Err;
  EXPECT_EQ(Ledger(db), ledger);

  // With the room the same run goes through.
  fs::remove(disk / "filler");
  const TRunOutput rerun = Repost(db);
  EXPECT_EQ(rerun.Status, 0) << rerun.Err;
}

// The log of writes already committed holds disk that SQLite would write the next delete's log
// over: a delete short of free disk by less than that log goes through once the log is copied
// into the database and cut, when its transaction holds no write yet. One that holds writes
// keeps its log, and the refusal says that the log holds disk.
TEST_F(SqliteFilesTest, ACommittedLogIsRoomForTheNextDeleteUnlessItsTransactionHoldsWrites) {
  const fs::path disk = FDir / "disk";
  fs::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=24m") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  }
  FMount = disk;
  for (const bool writtenBefore : {false, true}) {
    SCOPED_TRACE(writtenBefore ? "a write in the delete's transaction" : "the delete first");
    const std::string db = (disk / "room.sqlite").string();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db + suffix);
    fs::remove(disk / "filler");
    std::unique_ptr<TDatabase> database = OpenSqliteDatabase(db, TSqliteOpen::New);
    // Some 3 MB of rows in the file, then all of them rewritten: the log holds as much again,
    // committed, short of a checkpoint's size.
    database->Execute("create table T (K integer, V text)");
    database->Execute("create index TK on T (K)");
    database->Execute(
        "insert into T with recursive N(I) as (select 1 union all select I + 1 from N where I < "
        "3000) select I, hex(randomblob(500)) from N");
    TRawConnection(db).Value("pragma wal_checkpoint(truncate)");
    database->Execute("update T set V = hex(randomblob(500))");
    const uintmax_t log = fs::file_size(db + "-wal");
    ASSERT_GT(log, 2'000'000U);
    // Free disk short of the delete's bound (the whole database's pages with their frame
    // headers, a tenth and 1 MB more) by half the log.
    TRawConnection raw(db);
    const uintmax_t pages = std::stoull(raw.Value("pragma page_count"));
    const uintmax_t frames = pages * (std::stoull(raw.Value("pragma page_size")) + 24);
    const uintmax_t bound = frames + frames / 10 + (1 << 20);
    struct statvfs free {};
    ASSERT_EQ(statvfs(disk.c_str(), &free), 0);
    const uintmax_t available = free.f_bavail * free.f_frsize;
    ASSERT_GT(available, bound);
    {
      std::ofstream filler(disk / "filler", std::ios::binary);
      const std::string block(available - bound + log / 2, 'x');
      filler << block;
    }
    database->BeginGroup();
    if (writtenBefore) database->Execute("insert into T values (0, 'x')");
    try {
      database->Execute("delete from T where K > 0");
      database->Commit();
      EXPECT_FALSE(writtenBefore) << "the log was cut although its transaction held a write";
      EXPECT_EQ(TRawConnection(db).Value("select count(*) from T"), "0");
    } catch (const EDatabaseError& error) {
      EXPECT_TRUE(writtenBefore) << error.what();
      EXPECT_TRUE(Contains(error.what(), "not enough free disk")) << error.what();
      EXPECT_TRUE(Contains(error.what(), "SQLite's log holds")) << error.what();
      database->Rollback();
    }
  }
}

// A 50,000-line demo fills half of a 64 MB disk: a pass's log (some 30 MB) and the next pass's
// delete do not fit side by side, one after the other they do.
TEST_F(SqliteFilesTest, ADefaultRunOnAHalfFullDiskReusesThePassBeforesLog) {
  InitDemo(50000);
  const fs::path disk = FDir / "disk";
  fs::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64m") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
  }
  FMount = disk;
  const std::string db = (disk / "demo.sqlite").string();
  fs::copy_file(Db(), db);
  const TRunOutput repost = Repost(db);
  EXPECT_EQ(repost.Status, 0) << repost.Err;
}

// Another program's open read keeps the log from starting over, so it grows with every write:
// the run says so once, naming the remedy, and still finishes.
TEST_F(SqliteFilesTest, ALogHeldByAnotherReadIsToldOnce) {
  InitDemo(10000);
  TRawConnection reader(Db());
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(reader.Handle(), "select * from JSKKCA", -1, &read, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);  // paused on its row, it keeps its snapshot

  // Writes commit in groups, so a run of this size adds some 13 MB to the held log: the runs
  // that follow find it past the checkpoint's size and see each checkpoint fall short.
  const std::string warning = "warning: another connection keeps a read of ";
  TRunOutput told;
  for (int run = 0; run < 5 && !Contains(told.Err, warning); ++run) {
    told = Repost(Db());
    ASSERT_EQ(told.Status, 0) << told.Err;
  }
  sqlite3_finalize(read);
  const size_t at = told.Err.find(warning);
  ASSERT_NE(at, std::string::npos) << told.Err;
  EXPECT_EQ(told.Err.find(warning, at + 1), std::string::npos) << "told more than once";
  EXPECT_TRUE(Contains(told.Err, "end that program's open read")) << told.Err;
}

}  // namespace
