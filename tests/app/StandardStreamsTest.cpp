// Lost output: a reader that went away, a closed stream, a trace that cannot be written.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/TErphostRun.h"

namespace {

// Runs erphost with output streams that are cut off, closed or full, or that JOURNAL_STREAM names
// as the journal, and checks what survives. Each test fills a database with InitDemo and starts
// the program through Run, or through RunShell where a shell has to make the redirection. It then
// judges the exit status and the ledger, or the captured lines.
class StandardStreamsTest : public TErphostRun {};

// The spaces at both ends matter: it is pasted between the quoted program and a database path in a
// shell command line.
const std::string kRepostArgs = " repost --from 20261101 --to 20261231 --db ";

// The run outlives its progress output; the ledger comes out as from an undisturbed run.
TEST_F(StandardStreamsTest, AReaderThatWentAwayOrAClosedStreamCostsOnlyTheOutput) {
  InitDemo(300, Db("undisturbed.sqlite"));
  ASSERT_EQ(
      Run({"repost", "--db", Db("undisturbed.sqlite"), "--from", "20261101", "--to", "20261231"})
          .Status,
      0);
  const auto expected = Ledger(Db("undisturbed.sqlite"));

  // In the two piped cases the pipe is connected before `2>&1` applies, so stderr goes into it
  // along with stdout.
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
    // The case's index names the file, db-0.sqlite to db-3.sqlite, so no case starts from a ledger
    // that an earlier one already re-posted.
    const std::string db = Db(std::string("db-") + std::to_string(&c - cases) + ".sqlite");
    InitDemo(300, db);
    // PIPESTATUS[0] is erphost's own status; the pipeline's would be that of `head` or `true`, and
    // hide a failed run.
    const TRunOutput run = RunShell("\"$ERPHOST\"" + kRepostArgs + db + " " + c.Redirection +
                                    "; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Ledger(db), expected);
  }
}

TEST_F(StandardStreamsTest, ATraceThatCannotBeWrittenFailsTheRun) {
  InitDemo(20);
  const auto before = Ledger();
  // /dev/full opens normally and fails on writing with ENOSPC, so the error comes from recording a
  // statement, not from opening the trace.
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

namespace {

// Where systemd connects stderr to the journal, each line carries its priority, so that
// `journalctl -p err` shows the errors; anywhere else the lines stay as they are.
TEST_F(StandardStreamsTest, LinesToTheJournalCarryTheirPriorities) {
  InitDemo(20);
  // Stream is shell text: the `stat` form expands to err.txt's device and inode, as JOURNAL_STREAM
  // gives them. Lines are beginnings of lines, looked for in no particular order.
  const struct {
    std::string Args, Stream, Reason;
    std::vector<std::string> Lines;
  } cases[] = {
      {kRepostArgs + Db(),
       "$(stat -c %d:%i err.txt)",
       "a run that finished: all information",
       {"<6>43 借出单: deleted ", "<6>[200221002] ", "<6>re-post done: "}},
      {" repost --from 20261001 --to 20261231 --db " + Db(),
       "$(stat -c %d:%i err.txt)",
       "a refused run is an error",
       {"<3>[263011000] "}},
      {kRepostArgs + Db("none.sqlite"),
       "$(stat -c %d:%i err.txt)",
       "erphost's error and the hint that goes with it",
       {"<3>erphost: no SQLite database at ", "<3>erphost: run `erphost init"}},
      {" repost --from 2026 --to 20261231 --db " + Db(),
       "$(stat -c %d:%i err.txt)",
       "a refused command line, the usage that follows it too",
       {"<3>erphost: --from ", "<3>usage: erphost repost"}},
      {kRepostArgs + Db(),
       "1:1",
       "a journal stream that is another file: no prefix",
       {"43 借出单: deleted ", "[200221002] "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    // err.txt is made first, since `stat` needs it to exist, and appending keeps its inode. `cat`
    // follows a semicolon so that it also runs after a refused run; the shell's status is then
    // cat's, and is not checked.
    const TRunOutput run =
        RunShell("cd " + FDir.string() + " && : >err.txt && JOURNAL_STREAM=" + c.Stream +
                 " \"$ERPHOST\"" + c.Args + " 2>>err.txt; cat err.txt");
    std::istringstream lines(run.Out);
    std::vector<std::string> written;
    for (std::string line; std::getline(lines, line);) written.push_back(line);
    for (const std::string& wanted : c.Lines) {
      EXPECT_TRUE(std::any_of(written.begin(), written.end(),
                              [&](const std::string& line) { return line.starts_with(wanted); }))
          << wanted << " in\n"
          << run.Out;
    }
    // Every line counts, not just the wanted ones: "<3>usage" passes as prefixed, while an empty
    // line or a bare "<3>" does not.
    for (const std::string& line : written) {
      const bool prefixed = line.size() > 3 && line[0] == '<' && line[2] == '>';
      EXPECT_EQ(prefixed, c.Stream != "1:1") << line;
    }
  }
}

}  // namespace
