// Outputs named after the database's own files are refused before anything is written.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/app/TErphostRun.h"

namespace {

namespace fs = std::filesystem;

class OutputPathTest : public TErphostRun {};

TEST_F(OutputPathTest, TheDatabaseAndItsCompanionsAreNeverAnOutput) {
  InitDemo(20);
  const std::string db = Db();
  ASSERT_EQ(link(db.c_str(), Db("hard.sqlite").c_str()), 0);
  fs::create_symlink(db, Db("soft.sqlite"));
  fs::create_symlink(db + "-wal", Db("dangling"));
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
      {"its lock file", db, db + ".lock"},
      {"a dangling link that would create the log", db, Db("dangling")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    for (const auto& args :
         {std::vector<std::string>{"repost", "--db", c.Db, "--from", "20261101", "--to", "20261231",
                                   "--trace-sql", c.Output},
          std::vector<std::string>{"gui", "--db", c.Db, "--screenshot", c.Output}}) {
      SCOPED_TRACE(args[0]);
      const TRunOutput run = Run(args);
      EXPECT_EQ(run.Status, 64) << run.Err;
      EXPECT_TRUE(Contains(run.Err, "never writes an output over the database")) << run.Err;
      EXPECT_EQ(ReadWholeFile(db), before);
      EXPECT_FALSE(fs::exists(db + "-wal"));
      EXPECT_FALSE(fs::exists(db + "-journal"));
      EXPECT_FALSE(fs::exists(db + ".lock"));
    }
  }
}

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
    EXPECT_TRUE(Contains(run.Err, "are the same file")) << run.Err;
    EXPECT_EQ(Ledger(), ledger);
  }
  EXPECT_EQ(ReadWholeFile(Db("kept.out")), "kept\n");
  EXPECT_FALSE(fs::exists(Db("both.out")));

  // A device takes both.
  const TRunOutput run = Run({"repost", "--db", Db(), "--from", "20261101", "--to", "20261231",
                              "--quiet", "--trace-sql", "/dev/null", "--report", "/dev/null"});
  EXPECT_EQ(run.Status, 0) << run.Err;
}

TEST_F(OutputPathTest, NamesBesideTheDatabaseAreStillOutputs) {
  InitDemo(20);
  for (const std::string& output : {Db("demo.sqlite.sql"), Db("demo.sqlit"), Db("trace.sql")}) {
    SCOPED_TRACE(output);
    const TRunOutput run = Run({"repost", "--db", Db(), "--from", "20261101", "--to", "20261231",
                                "--quiet", "--kinds", "44", "--trace-sql", output});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(Contains(ReadWholeFile(output), "insert into JSKKCA"));
  }
}

}  // namespace
