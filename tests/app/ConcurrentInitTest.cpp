// Two `erphost init --demo` started together on one database, with and without its tables, on
// each backend: one writes the demo company, once; the other says why it did not.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"
#include "tests/support/TBackendName.h"
#include "tests/support/TTestDatabase.h"

namespace {

namespace fs = std::filesystem;

class ConcurrentInitTest : public testing::TestWithParam<TBackend> {
 protected:
  ConcurrentInitTest() : FDatabase(GetParam()) {
    char pattern[] = "/tmp/erphost-inits-XXXXXX";
    if (mkdtemp(pattern) != nullptr) FDir = pattern;
  }
  ~ConcurrentInitTest() override { fs::remove_all(FDir); }

  pid_t StartInit(const fs::path& err) {
    return StartProgram(
        {ERPHOST_PATH, "init", "--db", FDatabase.Target(), "--demo", "--lines", "300"}, "/dev/null",
        err);
  }

  // No table of the suite left.
  void DropTables() {
    if (SpeaksPostgres(GetParam())) {
      FDatabase.Run("drop schema public cascade; create schema public");
      return;
    }
    const char* tables =
        GetParam() == TBackend::Mariadb
            ? "select table_name from information_schema.tables where table_schema = database()"
            : "select name from sqlite_master where type = 'table'";
    for (const auto& row : FDatabase.Query(tables)) FDatabase.Run("drop table " + row[0]);
  }

  std::string SourceLines() { return FDatabase.Query("select count(*) from JSKKAB")[0][0]; }

  TTestDatabase FDatabase;
  fs::path FDir;
};

TEST_P(ConcurrentInitTest, OneWritesTheDemoOnceAndTheOtherSaysWhyNot) {
  ASSERT_FALSE(FDir.empty());
  ASSERT_EQ(WaitProgram(StartInit(FDir / "alone")), 0) << ReadWholeFile(FDir / "alone");
  const std::string oneDemo = SourceLines();
  // Neither a catalog error (both creating a table) nor a deadlock (one creating an index while
  // the other fills its table), nor both writing the demo, whichever gets where first.
  const struct {
    bool TablesFirst;
    const char* Reason;
  } cases[] = {{false, "a new database: both create the tables"},
               {true, "the tables made by an earlier init: both go for the demo"}};
  int trial = 0;
  for (const auto& c : cases) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(c.Reason) + ", round " + std::to_string(round));
      DropTables();
      if (c.TablesFirst) {
        ASSERT_EQ(WaitProgram(StartProgram({ERPHOST_PATH, "init", "--db", FDatabase.Target()},
                                           "/dev/null", FDir / "tables")),
                  0);
      }
      const fs::path errs[] = {FDir / ("a" + std::to_string(++trial)),
                               FDir / ("b" + std::to_string(trial))};
      const pid_t first = StartInit(errs[0]);
      const pid_t second = StartInit(errs[1]);
      const int statuses[] = {WaitProgram(first), WaitProgram(second)};
      int done = 0;
      for (int i = 0; i < 2; ++i) {
        const std::string err = ReadWholeFile(errs[i]);
        if (statuses[i] == 0) {
          ++done;
          continue;
        }
        EXPECT_EQ(statuses[i], 1) << err;
        // SQLite may give up waiting for the other's transaction: its busy message says so.
        const bool told = err.find("already holds rows in JSKKAA") != std::string::npos ||
                          (GetParam() == TBackend::Sqlite &&
                           err.find("database is locked (another connection kept it locked") !=
                               std::string::npos);
        EXPECT_TRUE(told) << err;
      }
      EXPECT_EQ(done, 1);
      EXPECT_EQ(SourceLines(), oneDemo);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrentInitTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
