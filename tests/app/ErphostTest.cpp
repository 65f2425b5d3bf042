// End-to-end tests of the erphost program, run as a user runs it, on small demo databases.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/QuotedStr.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"
#include "tests/app/TErphostRun.h"
#include "tests/support/ReadAheadTrace.h"
#include "tests/support/TBackendName.h"
#include "tests/support/TTestDatabase.h"

namespace {

namespace fs = std::filesystem;

// The range spans two whole months after the demo's closed month, 2026-10. Dates are eight-digit
// text, year first, so comparing them as strings also orders them in time.
constexpr const char* kFrom = "20261101";
constexpr const char* kTo = "20261231";
// The tail of a condition: the query before it must end with the bare name of a date column. "...
// and KAA003" + kInRange gives "... and KAA003 between '20261101' and '20261231'", and both end
// dates are included.
const std::string kInRange = " between " + QuotedStr(kFrom) + " and " + QuotedStr(kTo);

using TRunResult = TProgramRun;

// The helpers below work out the expected rows with their own SQL on the source tables, so a test
// compares the ledger the program wrote with a count that does not come from the program.
class ErphostTest : public TErphostRun {
 protected:
  // The extra options are appended to a complete command line for the standard range. A test that
  // needs another range or leaves an option out has to call Run itself.
  TRunResult Repost(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"repost", "--db", Db(), "--from", kFrom, "--to", kTo};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }

  // Meant for queries that give one number. A result without rows makes at(0) throw, and a value
  // that does not start with a number makes std::stoll throw, so a wrong query fails the test
  // instead of counting as 0.
  int64_t Count(const std::string& sql, const std::string& db = "") {
    return std::stoll(Query(sql, db).at(0).at(0));
  }

  // Works on the test's own Db() only. The backend tests damage their data through TTestDatabase
  // instead.
  void Execute(const std::string& sql) { OpenDatabase(Db())->Execute(sql); }

  // The source rows each kind's pass re-posts in the range: flagged lines of documents dated
  // in it, one per lot row for sales.
  std::map<std::string, int64_t> SourceRows() {
    // The left join makes a sales line without lot rows count once and a line with three lot rows
    // count three times. An inner join would lose the first sort, which the demo contains. KEB015
    // = '43' keeps only the sales lines that come from loan-outs. The keys are those of
    // LedgerRows, so the two maps can be compared directly.
    return {
        {"43", Count(std::string("select count(*) from JSKKAA, JSKKAB where KAA001 = KAB001 "
                                 "and KAB023 = 'T' and KAA003") +
                     kInRange)},
        {"44", Count(std::string("select count(*) from JSKKBA, JSKKBB where KBA001 = KBB001 "
                                 "and KBB011 = 'T' and KBA003") +
                     kInRange)},
        {"33", Count(std::string("select count(*) from JSKKEA, JSKKEB left join JSKKEC on "
                                 "KEC001 = KEB001 and KEC002 = KEB002 where KEA001 = KEB001 "
                                 "and KEB015 = '43' and KEB021 = 'T' and KEA003") +
                     kInRange)},
    };
  }

  // The condition is glued to the column name KCA005, so it must begin with a space and an
  // operator. " < '20261101'" selects the rows before the range, which a re-post has to leave
  // alone.
  std::map<std::string, int64_t> LedgerRows(const std::string& condition = kInRange) {
    // A group by returns no row for a type without ledger rows. Starting at zero keeps all three
    // keys present, so comparing with SourceRows works and before.at(kind) cannot throw for an
    // empty type.
    std::map<std::string, int64_t> counts{{"43", 0}, {"44", 0}, {"33", 0}};
    for (const auto& row : Query("select KCA001, count(*) from JSKKCA where KCA005" + condition +
                                 " group by KCA001")) {
      // A ledger type outside the three would add a fourth key here, and the comparison with
      // SourceRows would then fail.
      counts[row[0]] = std::stoll(row[1]);
    }
    return counts;
  }

  // Kinds whose every ledger row in the range was written by `user`.
  std::set<std::string> KindsWrittenBy(const std::string& user) {
    // A type without rows in the range forms no group and is therefore missing from the result,
    // just like a type that someone else wrote.
    std::set<std::string> kinds;
    for (const auto& row : Query(std::string("select KCA001, min(KCA901), max(KCA901) from "
                                             "JSKKCA where KCA005") +
                                 kInRange + " group by KCA001")) {
      // If the smallest and the largest user name both equal `user`, every name between them does
      // too. One remaining row from another user moves either the minimum or the maximum and drops
      // the type.
      if (row[1] == user && row[2] == user) kinds.insert(row[0]);
    }
    return kinds;
  }
};

TEST_F(ErphostTest, InitCreatesTheSuiteTablesAndKeepsThemOnASecondRun) {
  // The second pass meets the tables the first one made, and must still exit with 0.
  for (int run = 0; run < 2; ++run) {
    const TRunResult init = Run({"init", "--db", Db()});
    ASSERT_EQ(init.Status, 0) << init.Err;
  }
  std::set<std::string> tables;
  for (const auto& row : Query("select name from sqlite_master where type = 'table'")) {
    tables.insert(row[0]);
  }
  // The sets are compared whole, so an additional table fails the test as well as a lacking one. A
  // new table in the suite has to be added here.
  const std::set<std::string> expected{"JSKKCA", "JSKKAA", "JSKKAB", "JSKKBA", "JSKKBB",
                                       "JSKKEA", "JSKKEB", "JSKKEC", "QZLDDA", "QZLDEA",
                                       "QZLDEC", "QZLCAA", "QZLCBA", "JSKLPA", "JSKLQA"};
  EXPECT_EQ(tables, expected);
  EXPECT_EQ(Count("select count(*) from JSKKAA"), 0);
}

TEST_F(ErphostTest, DemoCompanyIsTheSameEveryTimeAndGoesOnlyIntoAnEmptyDatabase) {
  // Two separate files are filled with the same line count. Any random or clock-dependent value in
  // the demo would show up as a difference between them.
  InitDemo(300, Db("a.sqlite"));
  InitDemo(300, Db("b.sqlite"));
  for (const char* table : {"JSKKAB", "JSKKBB", "JSKKEB", "JSKKEC", "JSKLPA", "JSKKCA"}) {
    const std::string all = std::string("select * from ") + table;
    EXPECT_EQ(Query(all, Db("a.sqlite")), Query(all, Db("b.sqlite"))) << table;
  }

  // The command line itself is valid, so the refusal is a failure of the command with status 1,
  // not the usage status 64. The smaller line count makes no difference: the rows already there
  // are what stops it.
  const TRunResult again = Run({"init", "--db", Db("a.sqlite"), "--demo", "--lines", "10"});
  EXPECT_EQ(again.Status, 1);
  EXPECT_NE(again.Err.find("already holds rows in JSKKAA"), std::string::npos) << again.Err;
}

TEST_F(ErphostTest, DemoHasTheCasesTheJobMustHandle) {
  InitDemo(2000);
  // The line count given to the demo is the number of loan-out lines dated in the range. Lines of
  // the closed month come on top of it, and the condition leaves them out.
  EXPECT_EQ(Count(std::string("select count(*) from JSKKAA, JSKKAB where KAA001 = KAB001 and "
                              "KAA003") +
                  kInRange),
            2000);
  // Each query must give more than zero. The costing methods are shifted to fit that rule: four
  // distinct values give 4 - 3 = 1 and pass, three give 0 and fail. A case dropped from the demo
  // would otherwise leave the other tests passing without covering it.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"lines not flagged for posting", "select count(*) from JSKKAB where KAB023 <> 'T'"},
      {"an uncosted warehouse", "select count(*) from QZLDDA where DDA002 = '0'"},
      {"all four costing methods", "select count(distinct DEA056) - 3 from QZLDEA"},
      {"a final zero cost", "select count(*) from JSKLPA where LPA005 = 0 and LPA007 = 'T'"},
      {"zero costs that are not final",
       "select count(*) from JSKLPA where LPA005 = 0 and LPA007 <> 'T'"},
      {"dated costs", "select count(*) from JSKLQA"},
      {"lot rows", "select count(*) from JSKKEC"},
      {"sales lines from loan-outs without lot rows",
       "select count(*) from JSKKEB where KEB015 = '43' and not exists (select 1 from JSKKEC "
       "where KEC001 = KEB001 and KEC002 = KEB002)"},
      {"ordinary sales lines", "select count(*) from JSKKEB where KEB015 <> '43'"},
      {"returns of loan-outs of the closed month",
       "select count(*) from JSKKBB, JSKKAA where KAA001 = KBB009 and KAA003 < " +
           QuotedStr(kFrom)},
      {"a quote in a value", "select count(*) from JSKKAA where KAA010 like '%''%'"},
  };
  for (const auto& [what, sql] : cases) EXPECT_GT(Count(sql), 0) << what;
}

TEST_F(ErphostTest, RepostRebuildsEachKindFromItsSourceRows) {
  InitDemo();
  // All expectations are read before the run, because the deleted counts can no longer be found in
  // the ledger afterwards.
  const auto sources = SourceRows();
  const auto before = LedgerRows();
  const auto closedMonth = LedgerRows(" < " + QuotedStr(kFrom));
  // If the ledger already matched its sources, the count check below would pass even when the run
  // did nothing.
  ASSERT_NE(before, sources) << "the demo's ledger should need re-posting";

  const TRunResult run = Repost({"--user", "tester"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Err.find("[200221002]"), std::string::npos) << run.Err;
  // Three checks work together: the counts match the sources, the rows before the range are
  // unchanged in number, and the user name on every row in the range shows that old rows were
  // replaced and not merely topped up.
  EXPECT_EQ(LedgerRows(), sources);
  EXPECT_EQ(LedgerRows(" < " + QuotedStr(kFrom)), closedMonth);
  EXPECT_EQ(KindsWrittenBy("tester"), (std::set<std::string>{"43", "44", "33"}));

  const std::map<std::string, std::string> captions{
      {"43", "借出单"}, {"44", "借出还入单"}, {"33", "销货单"}};
  for (const auto& [kind, caption] : captions) {
    // The deleted figure is the number of ledger rows of that type in the range before the run.
    // The text stops at " in " because the time that follows differs from run to run.
    const std::string summary = kind + " " + caption + ": deleted " +
                                std::to_string(before.at(kind)) + ", wrote " +
                                std::to_string(sources.at(kind)) + " in ";
    EXPECT_NE(run.Err.find(summary), std::string::npos) << summary << "\n" << run.Err;
  }
}

TEST_F(ErphostTest, RepostTicksExactlyTheKindsGiven) {
  // The second case lists the types in another order than the run takes them, and the last one
  // names all three, as the default does.
  const std::vector<std::pair<std::string, std::set<std::string>>> cases{
      {"44", {"44"}},
      {"33,43", {"43", "33"}},
      {"43,44,33", {"43", "44", "33"}},
  };
  for (const auto& [kinds, rewritten] : cases) {
    // Each case needs a fresh demo. Rows that "tester" wrote in an earlier case would otherwise
    // make a type look rewritten when this run had not touched it.
    fs::remove(Db());
    InitDemo();
    const TRunResult run = Repost({"--kinds", kinds, "--user", "tester", "--quiet"});
    ASSERT_EQ(run.Status, 0) << kinds << ": " << run.Err;
    // A type that was not ticked keeps the rows of the demo, which carry another user, so it must
    // not appear in the set.
    EXPECT_EQ(KindsWrittenBy("tester"), rewritten) << kinds;
    EXPECT_EQ(run.Err.find(" rows/s"), std::string::npos) << "--quiet prints no progress";
  }
}

TEST_F(ErphostTest, RepostRefusedByTheWindowExitsTwoAndChangesNothing) {
  InitDemo();
  // One copy of the ledger serves all the cases, since none of them may change a row.
  const auto before = Ledger();
  // These lines are well formed, so they pass the option parser and are refused later with a
  // numbered message. An empty --from is such a case: the option has a value, and the window
  // rejects it with status 2, while leaving --from out altogether is a usage error with status 64.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"repost", "--db", Db(), "--from", "20261030", "--to", kTo}, "[263011000]"},
      // The demo is closed up to 2026-10, a month of 31 days: its last day is closed too.
      {{"repost", "--db", Db(), "--from", "20261031", "--to", "20261031"}, "[263011000]"},
      {{"repost", "--db", Db(), "--from", kFrom, "--to", kTo, "--kinds", ""}, "[373011000]"},
      {{"repost", "--db", Db(), "--from", "", "--to", kTo}, "[203031003]"},
  };
  for (const auto& [args, message] : cases) {
    const TRunResult run = Run(args);
    EXPECT_EQ(run.Status, 2) << message << ": " << run.Err;
    EXPECT_NE(run.Err.find(message), std::string::npos) << run.Err;
  }
  EXPECT_EQ(Ledger(), before);
}

TEST_F(ErphostTest, BadUsageExitsSixtyFourNamingTheFault) {
  // The path "x" is only a placeholder. Status 64 also shows that the line is refused before the
  // database is looked for, because a missing database file ends a re-post with status 1. The byte
  // 0xff cannot occur in UTF-8, and the message has to show it as the four characters \xff. The
  // same slip, --form, gets one suggestion for repost and two for check, because only check also
  // has --format.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{}, "no command"},
      {{"rebuild", "--db", "x"}, "unknown command 'rebuild'"},
      {{"repost", "--from", kFrom, "--to", kTo}, "needs --db"},
      {{"repost", "--db", "x", "--from", "20261340", "--to", kTo}, "'20261340' is not a date"},
      {{"repost", "--db", "x", "--from", "2026110", "--to", kTo}, "'2026110' is not a date"},
      {{"repost", "--db", "x", "--to", kTo}, "needs --from"},
      {{"repost", "--db", "x", "--from", kFrom, "--to", kTo, "--kinds", "43,45"}, "'45'"},
      {{"repost", "--db", "x", "--from", kFrom, "--to", kTo, "--fast"}, "'--fast'"},
      {{"repost", "--db", "x", "--from", kFrom, "--to", kTo, "--user"}, "--user needs a value"},
      {{"repost", "--db", "x", "--from", kFrom, "--to", kTo, "--user", "a\xff"}, "'a\\xff'"},
      {{"init", "--db", "x", "--lines", "5"}, "--lines goes with --demo"},
      {{"init", "--db", "x", "--demo", "--lines", "0"}, "--lines '0'"},
      {{"launch", "--db", "x", "--param", "=QZLUB04"}, "not NAME=VALUE"},
      {{"init", "--db", "x", "--from", kFrom}, "'--from' for init"},
      // Refused once the line is read, by the command itself.
      {{"launch", "--db", "x", "--param", "_ParamValue3=zzz"}, "'zzz' is not a date"},
      {{"repost", "--db", "x", "--from", kFrom, "--to", kTo, "--trace-sql", "x-wal"}, "x-wal"},
      // An option where the value belongs is a value left out, not a bad date.
      {{"repost", "--db", "x", "--from", "--to", kTo}, "--from needs a value"},
      {{"repost", "--db", "x", "--from", kFrom, "--to", kTo, "--kinds", "43,43"},
       "kind 43 is given twice"},
      {{"launch", "--db", "x", "--param", "_ParamValue2=20261101", "--param",
        "_ParamValue2=20261102"},
       "--param _ParamValue2 is given twice"},
      {{"--versoin"}, "did you mean '--version'?"},
      {{"repots", "--db", "x"}, "did you mean 'repost'?"},
      {{"repost", "--db", "x", "--from", kFrom, "--to", kTo, "--form", kFrom},
       "did you mean '--from'?"},
      {{"check", "--db", "x", "--from", kFrom, "--to", kTo, "--form", "csv"},
       "did you mean '--format' or '--from'?"},
      {{"repost", "--db", "x", "--from", kFrom, "--to", kTo, "--kind", "43"},
       "did you mean '--kinds'?"},
  };
  // The search is case-sensitive, so "usage:" in a command's short hint and "Usage: erphost
  // COMMAND" in the whole help are told apart.
  for (const auto& [args, fault] : cases) {
    const TRunResult run = Run(args);
    EXPECT_EQ(run.Status, 64) << fault;
    EXPECT_NE(run.Err.find(fault), std::string::npos) << run.Err;
    // A line without a command gets the whole help.
    EXPECT_NE(run.Err.find(args.empty() ? "Usage: erphost COMMAND" : "usage:"), std::string::npos);
  }
}

TEST_F(ErphostTest, HelpAndVersionGoToStandardOutput) {
  // The third line lacks --from and names no real database, yet --help wins over both faults and
  // the exit status is 0. The line break before SQLite means that its version is not on the first
  // line of the output.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--help"}, "Usage: erphost COMMAND"},
      {{"help", "launch"}, "Usage: erphost launch"},
      {{"repost", "--db", "x", "--help"}, "--from YYYYMMDD"},
      {{"--version"}, "\nSQLite 3."},
  };
  for (const auto& [args, shown] : cases) {
    const TRunResult run = Run(args);
    EXPECT_EQ(run.Status, 0) << args.front();
    EXPECT_NE(run.Out.find(shown), std::string::npos) << run.Out;
    // Help that was asked for is not an error, so nothing may reach standard error, where a usage
    // fault puts its text.
    EXPECT_EQ(run.Err, "") << args.front();
  }
}

// A WAL database in a folder this user cannot write: the commands that write refuse it saying
// that check works there, and check does, without its -shm; with writes left in a -wal it
// cannot, and says why. Run as another user where the test runs as root.
TEST_F(ErphostTest, InAFolderItCannotWriteCheckReadsAWalDatabaseAndTheOthersSaySo) {
  const fs::path folder = FDir / "read-only";
  fs::create_directory(folder);
  const std::string db = (folder / "demo.sqlite").string();
  InitDemo(200, db);
  ASSERT_EQ(Query("pragma journal_mode", db).at(0).at(0), "wal");
  std::string as;
  if (geteuid() == 0) {
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    fs::permissions(FDir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    if (RunShell(as + "\"$ERPHOST\" --version").Status != 0)
      GTEST_SKIP() << "another user cannot run this build's erphost (or setpriv is missing)";
  }
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec;
  fs::permissions(folder, readOnly);
  const std::string range = " --from 20261101 --to 20261231 --quiet";
  const TRunOutput repost = RunShell(as + "\"$ERPHOST\" repost --db " + db + range);
  EXPECT_EQ(repost.Status, 1) << repost.Err;
  EXPECT_TRUE(Contains(repost.Err, "is not writable to this user")) << repost.Err;
  EXPECT_TRUE(Contains(repost.Err, "erphost check only reads and works there")) << repost.Err;
  const TRunOutput check = RunShell(as + "\"$ERPHOST\" check --db " + db + range + " --limit 0");
  EXPECT_TRUE(check.Status == 0 || check.Status == 3) << check.Status << ": " << check.Err;
  EXPECT_TRUE(Contains(check.Out, "would write")) << check.Out << check.Err;
  EXPECT_FALSE(fs::exists(db + "-shm"));
  // Writes left in the -wal, as a writer that stopped in the middle leaves them, without its
  // -shm: no reader can see them there.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
  const std::string copy = (FDir / "copy.sqlite").string();
  const TRunOutput held = RunShell(
      "python3 -c 'import shutil, sqlite3, sys\n"
      "c = sqlite3.connect(sys.argv[1])\n"
      "c.execute(\"pragma wal_autocheckpoint=0\")\n"
      "c.execute(\"update JSKKCA set KCA030 = KCA030 || 1\")\n"
      "c.commit()\n"
      "shutil.copy(sys.argv[1], sys.argv[2])\n"
      "shutil.copy(sys.argv[1] + \"-wal\", sys.argv[2] + \"-wal\")' " +
      db + " " + copy + " && mv " + copy + " " + db + " && mv " + copy + "-wal " + db +
      "-wal && rm -f " + db + "-shm");
  ASSERT_EQ(held.Status, 0) << held.Err;
  fs::permissions(folder, readOnly);
  const TRunOutput stale = RunShell(as + "\"$ERPHOST\" check --db " + db + range + " --limit 0");
  EXPECT_EQ(stale.Status, 1) << stale.Err;
  EXPECT_TRUE(Contains(stale.Err, "is read only with its -shm file beside it")) << stale.Err;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
}

TEST_F(ErphostTest, FailedRunExitsOneAndPrintsTheCauseAfterTheMessage) {
  InitDemo();
  // The key of one flagged line in the range, which the run is certain to read. It stays valid
  // although the loop below rebuilds the database, because the demo produces the same rows each
  // time.
  const auto line = Query(std::string("select KAB001, KAB002 from JSKKAA, JSKKAB where KAA001 = "
                                      "KAB001 and KAB023 = 'T' and KAA003") +
                          kInRange)
                        .at(0);
  struct TCase {
    std::string Damage;
    std::vector<std::string> CauseNames;
  };
  // The two cases fail in different places. The first is a quantity with a comma, which SQLite
  // stores as text and the program cannot read as a number. The second is a trigger by which the
  // database itself rejects the insert.
  const std::vector<TCase> cases{
      {"update JSKKAB set KAB007 = " + QuotedStr("12,5") + " where KAB001 = " + QuotedStr(line[0]) +
           " and KAB002 = " + QuotedStr(line[1]),
       {"KAB007", "12,5"}},
      // The schema check refuses a missing table before the run, so the database itself fails.
      {"create trigger refuse43 before insert on JSKKCA when new.KCA001 = '43' begin "
       "select raise(abort, 'JSKKCA refuses type 43'); end",
       {"JSKKCA refuses type 43", "statement"}},
  };
  for (const TCase& c : cases) {
    // The old file has to go first, since init --demo refuses a database that already holds rows.
    fs::remove(Db());
    InitDemo();
    Execute(c.Damage);
    const TRunResult run = Repost({"--quiet"});
    EXPECT_EQ(run.Status, 1) << c.Damage << ": " << run.Err;
    // The search for the names starts at the position of the cause, so a name that appears only in
    // the numbered message or earlier does not count.
    const size_t message = run.Err.find("[203021002]");
    const size_t cause = run.Err.find("erphost: cause: ");
    ASSERT_NE(message, std::string::npos) << run.Err;
    ASSERT_NE(cause, std::string::npos) << run.Err;
    EXPECT_LT(message, cause);
    for (const std::string& name : c.CauseNames) {
      EXPECT_NE(run.Err.find(name, cause), std::string::npos) << name << " in " << run.Err;
    }
  }
}

// The passes commit as they go, so a failed run says which pass failed and what each left.
TEST_F(ErphostTest, FailedRunSummaryNamesThePassAndWhatStayed) {
  struct TCase {
    std::string Damage;
    std::vector<std::string> Shown;
  };
  // The passes run in the order 43, 44, 33. A failure in the last one leaves two finished passes
  // to report. A failure in the first one leaves two that never started, and the summary must tell
  // these states apart.
  const std::vector<TCase> cases{
      {"create trigger refuse33 before insert on JSKKCA when new.KCA001 = '33' begin "
       "select raise(abort, 'JSKKCA refuses type 33'); end",
       {"re-post stopped: type 33 销货单 failed after ", "type 43 re-posted (",
        "type 44 re-posted (", "type 33: "}},
      {"update JSKKAB set KAB007 = 'x' where rowid = (select max(rowid) from JSKKAB where "
       "KAB023 = 'T')",
       {"re-post stopped: type 43 借出单 failed after ",
        " written; type 44 not run; type 33 not "
        "run"}},
  };
  for (const TCase& c : cases) {
    fs::remove(Db());
    InitDemo();
    Execute(c.Damage);
    const TRunResult run = Repost();
    EXPECT_EQ(run.Status, 1) << c.Damage << ": " << run.Err;
    for (const std::string& shown : c.Shown) {
      EXPECT_NE(run.Err.find(shown), std::string::npos) << shown << " in\n" << run.Err;
    }
  }
}

TEST_F(ErphostTest, LaunchRunsUnattendedOnlyForTheSiblingJob) {
  struct TCase {
    std::vector<std::string> Params;
    int Status;
    bool Rebuilt;
    std::string Shown;  // a message expected on stderr, or empty for none
  };
  // Status 0 does not mean that anything was rebuilt. Spaces around the job name are ignored, but
  // its letter case counts: "qzlub04" exits with 0 and leaves the ledger as it was. With the right
  // name but no start date, the window refuses the range and the status is 2.
  const std::vector<TCase> cases{
      {{"_ParamValue1=QZLUB04", "_ParamValue2=20261101", "_ParamValue3=20261231"}, 0, true, ""},
      {{"_ParamValue1= QZLUB04 ", "_ParamValue2=20261101", "_ParamValue3=20261231"}, 0, true, ""},
      {{"_ParamValue1=qzlub04", "_ParamValue2=20261101", "_ParamValue3=20261231"}, 0, false, ""},
      {{"_ParamValue1=QZLUB04", "_ParamValue3=20261231"}, 2, false, "[203031003]"},
      {{}, 0, false, ""},
  };
  for (const TCase& c : cases) {
    fs::remove(Db());
    InitDemo();
    const auto sources = SourceRows();
    std::vector<std::string> args{"launch", "--db", Db(), "--user", "caller"};
    for (const std::string& param : c.Params) {
      args.push_back("--param");
      args.push_back(param);
    }
    const TRunResult run = Run(args);
    // The case without parameters has no first element to use as its label.
    const std::string name = c.Params.empty() ? "no parameters" : c.Params[0];
    EXPECT_EQ(run.Status, c.Status) << name << ": " << run.Err;
    EXPECT_EQ(run.Err.find("[200221002]"), std::string::npos) << name;
    if (c.Shown.empty()) {
      // Numbered messages begin with a bracket, so finding none at all shows that an unattended
      // run printed no message, whatever its number.
      EXPECT_EQ(run.Err.find('['), std::string::npos) << name << ": " << run.Err;
    } else {
      EXPECT_NE(run.Err.find(c.Shown), std::string::npos) << name << ": " << run.Err;
    }
    // This works in both directions only because the demo's ledger differs from its sources at the
    // start. The check on the user name confirms it independently of the counts.
    EXPECT_EQ(LedgerRows() == sources, c.Rebuilt) << name;
    EXPECT_EQ(!KindsWrittenBy("caller").empty(), c.Rebuilt) << name;
  }
}

TEST_F(ErphostTest, LaunchExitsOneWhenAStatementFailed) {
  InitDemo();
  // The trigger stops the second pass, so the run fails after the first has already written its
  // rows.
  Execute(
      "create trigger refuse44 before insert on JSKKCA when new.KCA001 = '44' begin "
      "select raise(abort, 'JSKKCA refuses type 44'); end");
  const TRunResult run =
      Run({"launch", "--db", Db(), "--quiet", "--param", "_ParamValue1=QZLUB04", "--param",
           "_ParamValue2=20261101", "--param", "_ParamValue3=20261231"});
  // An unattended caller sees no message, so the exit status and the line with the cause are what
  // tell it about the failure.
  EXPECT_EQ(run.Status, 1) << run.Err;
  EXPECT_EQ(run.Err.find("[203021002]"), std::string::npos) << "the caller silences it";
  EXPECT_NE(run.Err.find("a statement failed during the run: JSKKCA refuses type 44"),
            std::string::npos)
      << run.Err;
}

TEST_F(ErphostTest, TraceSqlWritesEveryStatementOnItsOwnLine) {
  InitDemo();
  const auto sources = SourceRows();
  const std::string trace = (FDir / "trace.sql").string();
  const TRunResult run = Repost({"--quiet", "--trace-sql", trace});
  ASSERT_EQ(run.Status, 0) << run.Err;

  std::ifstream in(trace);
  std::map<std::string, int64_t> inserts;
  std::set<std::string> deletes;
  int64_t statements = 0;
  // The counter goes up once per line read, which equals the number of statements only if no
  // statement is spread over several lines or followed by a blank one. The check inside the loop
  // catches blank lines.
  for (std::string line; std::getline(in, line); ++statements) {
    EXPECT_FALSE(line.empty());
    if (line.find("insert into JSKKCA") != std::string::npos) {
      // The text "values ('" is 9 characters long, so adding 9 to its position lands on the first
      // character of the first value. "values ('43', ..." gives "43". This depends on the type
      // being the first column of the insert.
      ++inserts[line.substr(line.find("values ('") + 9, 2)];
    }
    // The quotes belong to the search text, so the digits 43 inside a longer number or date do not
    // match.
    for (const char* kind : {"'43'", "'44'", "'33'"}) {
      if (line.find("delete") != std::string::npos && line.find(kind) != std::string::npos) {
        deletes.insert(kind);
      }
    }
  }
  EXPECT_EQ(inserts, sources);
  // Repeated deletes of one type collapse in the set, so this proves that each of the three types
  // had a delete, not how many there were.
  EXPECT_EQ(deletes.size(), 3u);
  // Each ledger row costs a few lookups besides its insert.
  EXPECT_GT(statements, 3 * (sources.at("43") + sources.at("44") + sources.at("33")));
}

// Each TEST_P below runs once per backend. These tests must pass the target of their TTestDatabase
// to Query, Count, InitDemo and Ledger, because the default database is the plain SQLite file of
// the fixture.
class ErphostBackendTest : public ErphostTest, public testing::WithParamInterface<TBackend> {};

// Memory answers only repeats of tables the run does not write, or what was read ahead in a
// batch; the job still issues every statement, and the ledger is the one it writes without the
// cache.
TEST_P(ErphostBackendTest, TheReadCacheLeavesTheLedgerAsWithoutIt) {
  TTestDatabase database(GetParam());
  const std::string& db = database.Target();
  InitDemo(300, db);
  const std::string ledger =
      "select * from JSKKCA order by KCA001, KCA002, KCA003, KCA043, KCA005, KCA019";
  struct TRun {
    std::vector<std::vector<std::string>> Ledger;
    int64_t Statements = 0, FromMemory = 0;
  };
  const auto repost = [&](const std::vector<std::string>& extra) {
    const std::string trace = (FDir / "trace.sql").string();
    std::vector<std::string> args{"repost", "--db", db,        "--from",      kFrom,
                                  "--to",   kTo,    "--quiet", "--trace-sql", trace};
    args.insert(args.end(), extra.begin(), extra.end());
    const TRunResult result = Run(args);
    EXPECT_EQ(result.Status, 0) << result.Err;
    TRun run;
    std::ifstream in(trace);
    std::vector<std::string> readAhead;
    const std::string aheadMark = TkqDECoder::kReadAheadMark;
    const std::string memoryMark = TkqDECoder::kFromMemoryMark;
    for (std::string line; std::getline(in, line);) {
      if (line.ends_with(aheadMark)) {
        readAhead.push_back(line.substr(0, line.size() - aheadMark.size()));
        continue;
      }
      ++run.Statements;
      if (!line.ends_with(memoryMark)) continue;
      ++run.FromMemory;
      if (line.find("JSKKCA") != std::string::npos) {
        const std::string lookup = line.substr(0, line.size() - memoryMark.size());
        EXPECT_TRUE(ReadAheadBy(lookup, readAhead)) << line;
      }
    }
    run.Ledger = Query(ledger, db);
    return run;
  };
  const TRun cached = repost({});
  const TRun direct = repost({"--no-read-cache"});
  EXPECT_EQ(cached.Ledger, direct.Ledger);
  EXPECT_EQ(cached.Statements, direct.Statements);
  EXPECT_EQ(direct.FromMemory, 0);
  // Most lookups repeat: 48 items, 4 warehouses, a few months of costs.
  EXPECT_GT(cached.FromMemory, cached.Statements / 2);
}

// A write refused by the database is not counted as written, on a backend that reports a
// write's failure only with a later statement as on one that reports it at once.
TEST_P(ErphostBackendTest, AFailedRunCountsOnlyTheRowsTheDatabaseTook) {
  TTestDatabase database(GetParam());
  const std::string& db = database.Target();
  InitDemo(300, db);
  const auto execute = [&database](const std::string& sql) { database.Run(sql); };
  const std::string full =
      "(select count(*) from JSKKCA where KCA001 = '43' and KCA901 = 'fifty') >= 49";
  if (GetParam() == TBackend::Sqlite) {
    execute("create trigger refuse50 before insert on JSKKCA when new.KCA001 = '43' and " + full +
            " begin select raise(abort, 'the ledger takes 49 rows'); end");
  } else if (GetParam() == TBackend::Mariadb) {
    // A trigger of one statement, the text holding no semicolon: a row of a table whose
    // constraint, named as the refusal, no row meets.
    execute(
        "create table varnex_refusal (reason varchar(40), constraint \"the ledger takes 49 "
        "rows\" check (reason is null))");
    execute(
        "create trigger refuse50 before insert on JSKKCA for each row insert into "
        "varnex_refusal select 'refused' from dual where new.KCA001 = '43' and " +
        full);
  } else {
    // One text: a trigger's literals must not become parameters of a prepared statement.
    execute("create function refuse50() returns trigger language plpgsql as $$ begin if " + full +
            " then raise exception 'the ledger takes 49 rows'; end if; return new; end $$; "
            "create trigger refuse50 before insert on JSKKCA for each row when (new.KCA001 = "
            "'43') execute function refuse50()");
  }
  for (const bool atomic : {true, false}) {
    SCOPED_TRACE(atomic ? "--atomic" : "default");
    std::vector<std::string> args{"repost", "--db", db,       "--from", kFrom,
                                  "--to",   kTo,    "--user", "fifty"};
    if (atomic) args.push_back("--atomic");
    const TRunResult run = Run(args);
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_NE(run.Err.find("the ledger takes 49 rows"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("wrote 49 of "), std::string::npos) << run.Err;
    EXPECT_EQ(Count("select count(*) from JSKKCA where KCA901 = 'fifty'", db), atomic ? 0 : 49);
    if (atomic) {
      // The pass's line comes after the message that nothing was changed; it says so too.
      EXPECT_NE(run.Err.find("then failed after "), std::string::npos) << run.Err;
      EXPECT_NE(run.Err.find(" s; rolled back, as every pass of the run"), std::string::npos)
          << run.Err;
      EXPECT_NE(run.Err.find("; the run was rolled back"), std::string::npos) << run.Err;
    } else {
      // Counted after the failure, the rows kept agree with the rows written.
      EXPECT_NE(run.Err.find(" deleted, 49 written"), std::string::npos) << run.Err;
    }
  }
}

// A lookup the database refuses and a write it refuses end the run as they do where nothing is
// read ahead: the same status, the same message and the same rows left, the lookup failing in its
// turn although it was read ahead (inside a group's transaction, which must go on), and the write
// failing when a batch of lookups behind it reads its answer.
TEST_P(ErphostBackendTest, ARefusedLookupOrWriteEndsTheRunAsWithoutReadingAhead) {
  const bool server = SpeaksPostgres(GetParam());
  // MariaDB compares a text with a number as numbers, with a warning only, and names the
  // constraint a row breaks.
  const bool mariadb = GetParam() == TBackend::Mariadb;
  struct TCase {
    std::vector<std::string> Damage;
    const char* Refusal;  // in the message of a failed run; "" where the backend takes it all
    const char* Reason;
  };
  const std::string line = "(select min(KBB001 || '/' || KBB002) from JSKKBB where KBB011 = 'T')";
  const std::vector<TCase> cases{
      {{"update JSKKBB set KBB010 = 'x1' where KBB001 || '/' || KBB002 = " + line,
        server ? "alter table JSKKAB alter column KAB002 type integer using KAB002::integer"
               : "select 1"},
       server ? "invalid input syntax for type integer" : "",
       "a lookup of a line number that is not a number"},
      // One text on the server: a constraint's literals must not become parameters.
      {{server    ? "alter table JSKKCA add constraint varnex_refused check (KCA001 <> '44' or "
                    "KCA002 <> 'refused'); select 1"
        : mariadb ? "alter table JSKKCA add constraint varnex_refused check (KCA001 <> '44' or "
                    "KCA002 <> 'refused')"
                  : "create trigger varnex_refused before insert on JSKKCA when new.KCA001 = '44' "
                    "and new.KCA002 = 'refused' begin select raise(abort, 'violates check "
                    "constraint'); end",
        "update JSKKBB set KBB001 = 'refused' where KBB001 || '/' || KBB002 = " + line,
        "update JSKKBA set KBA001 = 'refused' where KBA001 = (select min(KBB001) from JSKKBB "
        "where KBB011 = 'T' and KBB001 <> 'refused')"},
       mariadb ? "CONSTRAINT `varnex_refused` failed" : "violates check constraint",
       "a return row the ledger refuses"},
  };
  for (const auto& [c, atomic] :
       {std::pair{cases[0], false}, {cases[0], true}, {cases[1], false}, {cases[1], true}}) {
    SCOPED_TRACE(std::string(c.Reason) + (atomic ? ", --atomic" : ""));
    struct TOutcome {
      int Status = 0;
      std::string Failure;
      std::vector<std::vector<std::string>> Ledger;
    } outcomes[2];
    for (const bool cache : {true, false}) {
      TTestDatabase database(GetParam());
      const std::string& db = database.Target();
      InitDemo(300, db);
      for (const std::string& damage : c.Damage) database.Run(damage);
      std::vector<std::string> args{"repost", "--db", db, "--from", kFrom, "--to", kTo, "--quiet"};
      if (!cache) args.push_back("--no-read-cache");
      if (atomic) args.push_back("--atomic");
      const TRunResult run = Run(args);
      TOutcome& outcome = outcomes[cache];
      outcome.Status = run.Status;
      // The lines that name what failed; the counts and the rest are compared through the ledger.
      std::istringstream err(run.Err);
      // MariaDB names the database, each outcome's own, in a constraint's message.
      const std::string ownDatabase =
          mariadb ? "`" + database.Query("select database()")[0][0] + "`." : "";
      for (std::string text; std::getline(err, text);) {
        if (const size_t at = ownDatabase.empty() ? std::string::npos : text.find(ownDatabase);
            at != std::string::npos)
          text.erase(at, ownDatabase.size());
        if (text.find("PostgreSQL error") != std::string::npos ||
            text.find("SQLite") != std::string::npos || text.find("MariaDB") != std::string::npos)
          outcome.Failure += text + "\n";
      }
      outcome.Ledger = Query("select * from JSKKCA order by 1, 2, 3, 4, 5, 6, 7, 8", db);
      if (*c.Refusal != '\0') {
        EXPECT_EQ(run.Status, 1) << run.Err;
        EXPECT_NE(run.Err.find(c.Refusal), std::string::npos) << run.Err;
      }
    }
    EXPECT_EQ(outcomes[1].Status, outcomes[0].Status);
    EXPECT_EQ(outcomes[1].Failure, outcomes[0].Failure);
    EXPECT_EQ(outcomes[1].Ledger, outcomes[0].Ledger);
  }
}

// A failure that aborts the run's transaction is the cause shown, also where erphost read it
// and went on (a source select larger than one window is read to its end inside the
// transaction, then opened again as a cursor), rather than the "25P02 current transaction is
// aborted" of the statement after it. The source lines' table fails from its 300th row on as a
// statement timeout does, whatever the machine's speed: so a read given up and made again fails
// as well, as a real timeout would.
TEST_P(ErphostBackendTest, TheFailureThatAbortedTheTransactionIsTheCause) {
  if (GetParam() != TBackend::Postgres) GTEST_SKIP() << "a server's transaction";
  TTestDatabase database(GetParam());
  const std::string& db = database.Target();
  InitDemo(1000, db);
  database.Run(
      "create sequence varnex_rows; "
      "create function varnex_cancel() returns boolean language plpgsql as $$ begin "
      "if nextval('varnex_rows') >= 300 then raise exception 'canceling statement due to "
      "statement timeout' using errcode = 'query_canceled'; end if; return true; end $$; "
      "alter table JSKKAB rename to JSKKAB_kept; "
      "create view JSKKAB as select * from JSKKAB_kept where varnex_cancel()");
  for (const bool atomic : {true, false}) {
    SCOPED_TRACE(atomic ? "--atomic" : "default");
    database.Run("select setval('varnex_rows', 1, false)");
    std::vector<std::string> args{"repost", "--db", db, "--from", kFrom, "--to", kTo, "--quiet"};
    if (atomic) args.push_back("--atomic");
    const TRunResult run = Run(args);
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_NE(run.Err.find("cause: PostgreSQL error 57014: canceling statement due to statement "
                           "timeout"),
              std::string::npos)
        << run.Err;
  }
}

// A value every row needs is checked before the first delete: a bad one would otherwise empty
// the range and fail at its first row, and every rerun the same way.
TEST_P(ErphostBackendTest, BadCompanyValuesRefuseTheRunBeforeAnyDelete) {
  struct TCase {
    const char* Damage;
    std::vector<std::string> Named;
    bool TextInIntegerColumn;  // only SQLite keeps text in an integer column
  };
  // The values fail in different ways: no number, a number that is not whole, no date at all, a
  // valid date with a trailing character, and eight digits naming 30 February. The last one passes
  // a check of length and digits and is caught only by the calendar.
  const std::vector<TCase> cases{
      {"update QZLCAA set CAA011 = 'x'", {"QZLCAA", "CAA011", "'x'"}, true},
      {"update QZLCAA set CAA013 = '2.5'", {"QZLCAA", "CAA013", "'2.5'"}, true},
      {"update QZLCBA set CBA003 = 'garbage'", {"QZLCBA", "CBA003", "'garbage'"}, false},
      {"update QZLCBA set CBA003 = '20261031x'", {"QZLCBA", "CBA003"}, false},
      {"update QZLCBA set CBA003 = '20260230'", {"QZLCBA", "CBA003", "February"}, false},
  };
  for (const TCase& c : cases) {
    // The server would reject the update itself, so there would be no bad value for the run to
    // find.
    if (c.TextInIntegerColumn && GetParam() != TBackend::Sqlite) continue;
    SCOPED_TRACE(c.Damage);
    TTestDatabase database(GetParam());
    const std::string& db = database.Target();
    InitDemo(100, db);
    database.Run(c.Damage);
    const auto before = Ledger(db);
    const TRunResult run = Run({"repost", "--db", db, "--from", kFrom, "--to", kTo});
    EXPECT_EQ(run.Status, 1) << run.Err;
    for (const std::string& name : c.Named) EXPECT_TRUE(Contains(run.Err, name)) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "nothing was run")) << run.Err;
    // The unchanged ledger is the real proof. Status 1 alone would also fit a run that had deleted
    // the range and then failed.
    EXPECT_EQ(Ledger(db), before);
  }
}

// The list is built when the tests are registered, so a backend that is not available gets no
// tests at all instead of failing ones.
INSTANTIATE_TEST_SUITE_P(Backends, ErphostBackendTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

TEST_F(ErphostTest, PluginThatCannotBeLoadedIsNamed) {
  InitDemo(20);
  // The rest of the command line and the database are usable, so the plug-in is the only reason
  // left for the failure.
  const TRunResult run = Repost({"--plugin", (FDir / "libmissing.so").string()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("cannot load the plug-in " + (FDir / "libmissing.so").string()),
            std::string::npos)
      << run.Err;
}

// A file erphost cannot use is named with the reason, before anything runs.
TEST_F(ErphostTest, UnusableFilesAreNamedWithTheReason) {
  InitDemo(20);
  std::ofstream(Db("notes.sqlite")) << "not a database\n";
  fs::create_directory(Db("reports"));
  // If the FIFO could not be made, its cases would meet a missing file and fail for a misleading
  // reason, so the test stops here.
  ASSERT_EQ(mkfifo(Db("pipe").c_str(), 0600), 0);
  // Several commands are used because each has to look at the path before using it. The last two
  // cases have a good database but an output that cannot be written: one is a directory, the other
  // lies in a folder that does not exist.
  const struct {
    std::vector<std::string> Args;
    std::string Named;
  } cases[] = {
      {{"repost", "--db", Db("notes.sqlite"), "--from", kFrom, "--to", kTo},
       "cannot open SQLite database '" + Db("notes.sqlite") + "': file is not a database"},
      {{"check", "--db", Db("notes.sqlite"), "--from", kFrom, "--to", kTo},
       "cannot open SQLite database '" + Db("notes.sqlite") + "': file is not a database"},
      {{"repost", "--db", Db("reports"), "--from", kFrom, "--to", kTo},
       "no SQLite database at '" + Db("reports") + "': it is a directory"},
      // Told from the file's kind, without opening it: a FIFO would block, a device take writes.
      {{"check", "--db", Db("pipe"), "--from", kFrom, "--to", kTo},
       "no SQLite database at '" + Db("pipe") + "': it is a FIFO (named pipe)"},
      {{"init", "--db", Db("pipe")},
       "no SQLite database at '" + Db("pipe") + "': it is a FIFO (named pipe)"},
      {{"repost", "--db", "/dev/null", "--from", kFrom, "--to", kTo},
       "no SQLite database at '/dev/null': it is a character device"},
      {{"check", "--db", "/dev/zero", "--from", kFrom, "--to", kTo},
       "no SQLite database at '/dev/zero': it is a character device"},
      {{"repost", "--db", Db(), "--from", kFrom, "--to", kTo, "--report", Db("reports")},
       "cannot write the run report " + Db("reports") + ": Is a directory"},
      {{"repost", "--db", Db(), "--from", kFrom, "--to", kTo, "--trace-sql", Db("no/t.sql")},
       "cannot write the statement trace " + Db("no/t.sql") + ": No such file or directory"},
  };
  const auto before = Query("select count(*) from JSKKCA");
  for (const auto& c : cases) {
    const TRunResult run = Run(c.Args);
    EXPECT_EQ(run.Status, 1) << c.Named;
    EXPECT_NE(run.Err.find(c.Named), std::string::npos) << run.Err;
  }
  // The cases with a good database could have started deleting before the output file was opened.
  // The same count afterwards shows that they did not.
  EXPECT_EQ(Query("select count(*) from JSKKCA"), before);
}

// A mistyped database path is named, and no empty database is left behind at it.
TEST_F(ErphostTest, MissingDatabaseFileIsNamedAndNotCreated) {
  // launch without parameters would rebuild nothing, yet a missing database must still be
  // reported.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"repost", "--db", Db("typo.sqlite"), "--from", kFrom, "--to", kTo},
        std::vector<std::string>{"launch", "--db", Db("typo.sqlite")}}) {
    SCOPED_TRACE(args.front());
    const TRunResult run = Run(args);
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("no SQLite database at '" + Db("typo.sqlite") + "'"), std::string::npos)
        << run.Err;
    // SQLite by default creates the file it is asked to open, so a mistyped path would otherwise
    // leave a new, empty database behind.
    EXPECT_FALSE(fs::exists(Db("typo.sqlite")));
  }
}

}  // namespace
