// Lost output: a reader that went away, a closed stream, a trace that cannot be written.
#include "tests/app/TErphostRun.h"

namespace {

class StandardStreamsTest : public TErphostRun {};

const std::string kRepostArgs = " repost --from 20261101 --to 20261231 --db ";

// The run outlives its progress output; the ledger comes out as from an undisturbed run.
TEST_F(StandardStreamsTest, AReaderThatWentAwayOrAClosedStreamCostsOnlyTheOutput) {
  InitDemo(300, Db("undisturbed.sqlite"));
  ASSERT_EQ(
      Run({"repost", "--db", Db("undisturbed.sqlite"), "--from", "20261101", "--to", "20261231"})
          .Status,
      0);
  const auto expected = Ledger(Db("undisturbed.sqlite"));

  const struct {
    const char* Reason;
    std::string Redirection;
  } cases[] = {
      {"stderr into a pipe closed after 20 bytes", "2>&1 | head -c 20 >/dev/null"},
      {"stdout and stderr into a pipe nobody reads", "2>&1 | true"},
      {"stderr closed", "2>&-"},
      {"stdout and stderr closed", ">&- 2>&-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    const std::string db = Db(std::string("db-") + std::to_string(&c - cases) + ".sqlite");
    InitDemo(300, db);
    const TRunOutput run = RunShell("\"$ERPHOST\"" + kRepostArgs + db + " " + c.Redirection +
                                    "; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Ledger(db), expected);
  }
}

TEST_F(StandardStreamsTest, ATraceThatCannotBeWrittenFailsTheRun) {
  InitDemo(20);
  const auto before = Ledger();
  for (const auto& args :
       {std::vector<std::string>{"repost", "--db", Db(), "--from", "20261101", "--to", "20261231",
                                 "--trace-sql", "/dev/full"},
        std::vector<std::string>{"launch", "--db", Db(), "--param", "_ParamValue1=QZLUB04",
                                 "--param", "_ParamValue2=20261101", "--param",
                                 "_ParamValue3=20261231", "--trace-sql", "/dev/full"}}) {
    SCOPED_TRACE(args[0]);
    const TRunOutput run = Run(args);
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "cannot write the statement trace /dev/full: No space left"))
        << run.Err;
    // The first statement already could not be recorded, so none ran.
    EXPECT_EQ(Ledger(), before);
  }
}

}  // namespace
