// Outputs that are the database's own files are refused before anything is written, and the
// lock's description file is never written through a link.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "host/db/TDatabase.h"
#include "host/db/TLedgerLock.h"
#include "tests/app/TErphostRun.h"

namespace {

namespace fs = std::filesystem;

// Adds nothing to the fixture it derives from; it gives these tests a suite name of their own.
class OutputPathTest : public TErphostRun {};

// Nine ways to name a file of the database, each tried as a trace, a screenshot and a report. Each
// run must end with the usage status 64 and leave the disk as it was.
TEST_F(OutputPathTest, TheDatabaseAndItsCompanionsAreNeverAnOutput) {
  InitDemo(20);
  const std::string db = Db();
  // A hard link is the same file under a name that resolves to nothing else, so comparing paths,
  // even resolved ones, would miss it; the files themselves have to be compared.
  ASSERT_EQ(link(db.c_str(), Db("hard.sqlite").c_str()), 0);
  fs::create_symlink(db, Db("soft.sqlite"));
  // The target does not exist yet. Opening this link for writing would create the file that SQLite
  // then takes for its log.
  fs::create_symlink(db + "-wal", Db("dangling"));
  // The directory has to exist, since the `sub/..` in the second case is resolved through it.
  fs::create_directory(FDir / "sub");
  const std::string before = ReadWholeFile(db);

  const struct {
    const char* Reason;
    std::string Db, Output;
  } cases[] = {
      {"the database itself", db, db},
      {"a ./ and .. spelling of it", db, (FDir / "sub" / ".." / "." / "demo.sqlite").string()},
      {"a hard link to it", db, Db("hard.sqlite")},
      {"a symbolic link to it", db, Db("soft.sqlite")},
      {"the database opened through a link", Db("soft.sqlite"), db},
      {"its write-ahead log, not there yet", db, db + "-wal"},
      {"its rollback journal", db, db + "-journal"},
      {"its lock's description file", db, db + "-repost.lock"},
      {"a dangling link that would create the log", db, Db("dangling")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    for (const auto& args :
         {std::vector<std::string>{"repost", "--db", c.Db, "--from", "20261101", "--to", "20261231",
                                   "--trace-sql", c.Output},
          std::vector<std::string>{"gui", "--db", c.Db, "--screenshot", c.Output},
          // The report of a refused command line is itself refused here: said once all the same.
          std::vector<std::string>{"check", "--db", c.Db, "--from", "20261101", "--to", "20261231",
                                   "--report", c.Output}}) {
      SCOPED_TRACE(args[0]);
      const TRunOutput run = Run(args);
      EXPECT_EQ(run.Status, 64) << run.Err;
      const size_t said = run.Err.find("never writes an output over the database");
      EXPECT_NE(said, std::string::npos) << run.Err;
      // Looks for the message a second time behind the first. If it was not found at all, said is
      // npos and said + 1 wraps to 0, so this search fails too and just the check above reports.
      EXPECT_EQ(run.Err.find("never writes an output over the database", said + 1),
                std::string::npos)
          << run.Err;
      // Compared after each run and not once at the end, so that a failure names the case and the
      // command that did the damage.
      EXPECT_EQ(ReadWholeFile(db), before);
      EXPECT_FALSE(fs::exists(db + "-wal"));
      EXPECT_FALSE(fs::exists(db + "-journal"));
      EXPECT_FALSE(fs::exists(db + "-repost.lock"));
    }
  }
}

// The database named through a symbolic link and its companions through hard links, while a
// reader keeps its log and shared memory alive: each is still the database's own file.
TEST_F(OutputPathTest, LinksToTheLiveDatabaseAndItsCompanionsAreNeverAnOutput) {
  const std::string db = Db("x.sqlite");
  InitDemo(20, db);
  // This run leaves the lock's description file behind, which the test needs to have something to
  // link to.
  const TRunOutput first =
      Run({"repost", "--db", db, "--from", "20261101", "--to", "20261231", "--quiet"});
  ASSERT_EQ(first.Status, 0) << first.Err;
  const std::string lockFile = LedgerLockPath(db);
  ASSERT_TRUE(fs::is_regular_file(lockFile));

  // SQLite removes the log and the shared memory when the last connection closes. The open
  // connection with its unfinished query keeps both in place, so that they can be linked and then
  // attacked by the cases.
  const auto reader = OpenDatabase(db, TOpenMode::MustExist);
  auto snapshot = reader->Open("select * from JSKKCA");
  ASSERT_FALSE(snapshot->Eof());
  ASSERT_TRUE(fs::exists(db + "-wal"));
  ASSERT_TRUE(fs::exists(db + "-shm"));

  fs::create_directory(FDir / "elsewhere");
  // The link stands in another directory under another file name. SQLite keeps the companions
  // beside the real file, so names built from the link would point at files that do not exist.
  const std::string viaLink = (FDir / "elsewhere" / "dbl.sqlite").string();
  fs::create_symlink(db, viaLink);
  fs::create_symlink(db, Db("dbsoft"));
  for (const auto& [name, target] :
       {std::pair{"walhard", db + "-wal"}, std::pair{"shmhard", db + "-shm"},
        std::pair{"lockhard", lockFile}}) {
    ASSERT_EQ(link(target.c_str(), Db(name).c_str()), 0) << name;
  }
  // Two steps to the same file: the symbolic link leads to a hard link, whose name says nothing of
  // the log.
  fs::create_symlink(Db("walhard"), Db("walsoft"));
  const std::string log = ReadWholeFile(db + "-wal");
  const std::string holder = ReadWholeFile(lockFile);

  const struct {
    const char* Reason;
    std::string Db, Output;
  } cases[] = {
      {"a symbolic link to the database", db, Db("dbsoft")},
      {"a symbolic link to the database, the database through another", viaLink, Db("dbsoft")},
      {"a hard link to its log, the database through a symbolic link", viaLink, Db("walhard")},
      {"a hard link to its shared memory", viaLink, Db("shmhard")},
      {"a hard link to the lock's description", db, Db("lockhard")},
      {"a hard link to the lock's description, the database through a link", viaLink,
       Db("lockhard")},
      {"a symbolic link to a hard link to its log", viaLink, Db("walsoft")},
      {"its rollback journal's name beside the real file", viaLink, db + "-journal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    for (const auto& args :
         {std::vector<std::string>{"repost", "--db", c.Db, "--from", "20261101", "--to", "20261231",
                                   "--trace-sql", c.Output},
          std::vector<std::string>{"repost", "--db", c.Db, "--from", "20261101", "--to", "20261231",
                                   "--report", c.Output},
          std::vector<std::string>{"gui", "--db", c.Db, "--screenshot", c.Output}}) {
      // Labels the run with the option under test. In the repost lines it is argument 7, behind
      // the two dates; the gui line has five arguments, so its option is argument 3.
      SCOPED_TRACE(args[0] + " " + args[7 < args.size() ? 7 : 3]);
      const TRunOutput run = Run(args);
      EXPECT_EQ(run.Status, 64) << run.Err;
      EXPECT_TRUE(Contains(run.Err, "never writes an output over the database")) << run.Err;
    }
  }
  // Checked after all 24 runs: neither the log nor the description was written to, though the
  // reader kept both in use.
  EXPECT_EQ(ReadWholeFile(db + "-wal"), log);
  EXPECT_EQ(ReadWholeFile(lockFile), holder);
  EXPECT_FALSE(fs::exists(db + "-journal"));
  // Ends the reader's query before the database is checked for damage.
  snapshot.reset();
  EXPECT_EQ(Query("pragma integrity_check", db), std::vector<std::vector<std::string>>{{"ok"}});
}

// Whatever stands at the lock's description name, a re-post writes only a file of its own there.
TEST_F(OutputPathTest, TheLockDescriptionIsNeverWrittenThroughALink) {
  InitDemo(20);
  const std::vector<std::string> repost{"repost", "--db",     Db(),      "--from",  "20261101",
                                        "--to",   "20261231", "--quiet", "--kinds", "44"};
  // The first run sets the demo's ledger right; each after it leaves the same rows.
  ASSERT_EQ(Run(repost).Status, 0);
  const auto ledger = Ledger();
  const std::string lockFile = LedgerLockPath(Db());
  const std::string victim = Db("victim.txt");
  const struct {
    const char* Reason;
    // Puts the planted entry at the lock's name. The ASSERT inside one of these functions leaves
    // that function and not the test, so the run would still follow.
    std::function<void()> Plant;
  } cases[] = {
      {"a symbolic link to another file", [&] { fs::create_symlink(victim, lockFile); }},
      {"a hard link to another file",
       [&] { ASSERT_EQ(link(victim.c_str(), lockFile.c_str()), 0); }},
      {"a dangling symbolic link", [&] { fs::create_symlink(Db("made.txt"), lockFile); }},
      {"a symbolic link to the database", [&] { fs::create_symlink(Db(), lockFile); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    std::ofstream(victim) << "victim\n";
    // Removes the entry itself and not what it points to. The name must be free, as creating a
    // link fails on one that is taken, and the run before has left its own file there.
    fs::remove(lockFile);
    c.Plant();
    const TRunOutput run = Run(repost);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadWholeFile(victim), "victim\n");
    // The target of the dangling link: had the run opened the link for writing, this file would
    // now exist.
    EXPECT_FALSE(fs::exists(Db("made.txt")));
    struct stat status {};
    // lstat looks at the entry itself; stat would follow a link and report the regular file behind
    // it.
    ASSERT_EQ(lstat(lockFile.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // A hard link is a regular file as well, but its count would be 2, so this is what tells the
    // run's own file from the planted one.
    EXPECT_EQ(status.st_nlink, 1u);
    EXPECT_TRUE(Ledger() == ledger) << "the ledger changed";
    EXPECT_EQ(Query("pragma integrity_check"), std::vector<std::vector<std::string>>{{"ok"}});
  }
}

// In the first case neither file exists, so the names must be compared; in the second the names
// differ and the link has to be followed.
TEST_F(OutputPathTest, TraceAndReportNeedFilesOfTheirOwn) {
  InitDemo(20);
  std::ofstream(Db("kept.out")) << "kept\n";
  fs::create_symlink(Db("kept.out"), Db("link.out"));
  const struct {
    const char* Reason;
    std::string Trace, Report;
  } cases[] = {
      {"one new name", Db("both.out"), Db("both.out")},
      {"a file and a link to it", Db("kept.out"), Db("link.out")},
  };
  const auto ledger = Ledger();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    const TRunOutput run = Run({"repost", "--db", Db(), "--from", "20261101", "--to", "20261231",
                                "--trace-sql", c.Trace, "--report", c.Report});
    EXPECT_EQ(run.Status, 64) << run.Err;
    const size_t said = run.Err.find("are the same file");
    EXPECT_NE(said, std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("are the same file", said + 1), std::string::npos)
        << "said once: " << run.Err;
    EXPECT_EQ(Ledger(), ledger);
  }
  // Opening an output for writing would have emptied this file, so the refusal must come before
  // either output is opened.
  EXPECT_EQ(ReadWholeFile(Db("kept.out")), "kept\n");
  EXPECT_FALSE(fs::exists(Db("both.out")));

  // A device takes both.
  const TRunOutput run = Run({"repost", "--db", Db(), "--from", "20261101", "--to", "20261231",
                              "--quiet", "--trace-sql", "/dev/null", "--report", "/dev/null"});
  EXPECT_EQ(run.Status, 0) << run.Err;
}

// Each name is close to one of the database's files without being one: `demo.sqlit` is a letter
// short, and `demo.sqlite.lock` lacks the `-repost` of the lock's description. A comparison by
// prefix would refuse some of them wrongly.
TEST_F(OutputPathTest, NamesBesideTheDatabaseAreStillOutputs) {
  InitDemo(20);
  for (const std::string& output : {Db("demo.sqlite.sql"), Db("demo.sqlit"), Db("trace.sql"),
                                    Db("demo.sqlite-wal.sql"), Db("demo.sqlite.lock")}) {
    SCOPED_TRACE(output);
    const TRunOutput run = Run({"repost", "--db", Db(), "--from", "20261101", "--to", "20261231",
                                "--quiet", "--kinds", "44", "--trace-sql", output});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // Finding the insert shows that the trace really went into the named file and that the run
    // posted.
    EXPECT_TRUE(Contains(ReadWholeFile(output), "insert into JSKKCA"));
  }
}

// Names that only begin like a companion's are files of their own.
TEST_F(OutputPathTest, APictureNamedAfterTheLogIsAPicture) {
  InitDemo(20);
  const std::string shot = Db("demo.sqlite-wal.png");
  const TRunOutput run = Run({"gui", "--db", Db(), "--screenshot", shot});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_GT(fs::file_size(shot), 0u);
}

}  // namespace
