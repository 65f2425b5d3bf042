// A database that lacks a table or column of the job is refused before anything runs.
#include <filesystem>

#include "app/schema/JobSchema.h"
#include "host/db/TDatabase.h"
#include "platform/EDatabaseError.h"
#include "tests/app/TErphostRun.h"
#include "tests/support/TBackendName.h"
#include "tests/support/TTestDatabase.h"

namespace {

namespace fs = std::filesystem;

// Each row pairs one schema change with the text its refusal must contain. A missing table is
// expected with its description in parentheses, a missing column with the table it belongs to.
// Both tests below go through the same rows.
const struct {
  const char* Reason;
  const char* Change;
  const char* Named;
} kDamage[] = {
    {"an item table dropped", "drop table QZLDEA", "table QZLDEA (items) is missing"},
    {"the lot column of loan-out lines dropped", "alter table JSKKAB drop column KAB035",
     "column KAB035 of table JSKKAB"},
    {"a ledger column dropped", "alter table JSKKCA drop column KCA901",
     "column KCA901 of table JSKKCA"},
    {"the dated costs dropped", "drop table JSKLQA", "table JSKLQA (dated item costs) is missing"},
};

class TJobSchemaTest : public testing::TestWithParam<TBackend> {};

TEST_P(TJobSchemaTest, NamesWhatIsMissingOnEitherDatabase) {
  {
    // The undamaged database has to pass first; otherwise a check that refused everything would
    // satisfy the loop below.
    TTestDatabase complete(GetParam());
    EXPECT_NO_THROW(CheckJobSchema(complete.Database()));
  }
  for (const auto& damage : kDamage) {
    SCOPED_TRACE(damage.Reason);
    // A new database for each row keeps the damage from adding up, so the message can only come
    // from this row's change.
    TTestDatabase database(GetParam());
    database.Run(damage.Change);
    try {
      CheckJobSchema(database.Database());
      ADD_FAILURE() << "not refused";
    } catch (const EDatabaseError& error) {
      EXPECT_TRUE(Contains(error.what(), damage.Named)) << error.what();
      EXPECT_TRUE(Contains(error.what(), "nothing was run")) << error.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, TJobSchemaTest, ::testing::ValuesIn(AvailableBackends()),
                         TBackendName());

class JobSchemaRunTest : public TErphostRun {};

// The whole command: refused at open, the ledger as it was, and not one statement traced.
TEST_F(JobSchemaRunTest, ACommandOnADamagedDatabaseRunsNothing) {
  for (const auto& damage : kDamage) {
    SCOPED_TRACE(damage.Reason);
    // The file left by the previous row still lacks what that row dropped, so the demo is built
    // anew before the next change.
    fs::remove(Db());
    InitDemo(30);
    OpenDatabase(Db(), TOpenMode::MustExist)->Execute(damage.Change);
    // Read after the damage, so that the comparison below covers only what the two commands do and
    // not the change itself.
    const auto ledger = Ledger();
    const std::string trace = (FDir / "trace.sql").string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"repost", "--from", "20261101", "--to", "20261231"},
          std::vector<std::string>{"launch", "--param", "_ParamValue1=QZLUB04", "--param",
                                   "_ParamValue2=20261101", "--param", "_ParamValue3=20261231"}}) {
      SCOPED_TRACE(args[0]);
      std::vector<std::string> all = args;
      // Inserting at begin() + 1 puts the shared options right after the command's name, as in
      // "repost --db ... --trace-sql ... --from ...".
      all.insert(all.begin() + 1, {"--db", Db(), "--trace-sql", trace});
      const TRunOutput run = Run(all);
      EXPECT_EQ(run.Status, 1) << run.Err;
      EXPECT_TRUE(Contains(run.Err, damage.Named)) << run.Err;
      EXPECT_EQ(Ledger(), ledger);
      EXPECT_EQ(ReadWholeFile(trace), "");
    }
  }
}

}  // namespace
