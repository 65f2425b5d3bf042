// erphost check and the run report, run as a user runs them, on SQLite and PostgreSQL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"
#include "tests/support/TBackendName.h"
#include "tests/support/TTestDatabase.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the erphost program as a separate process on a scratch database and judges it by exit
// status, output, report file and the ledger rows it leaves. The fixture gives each test its own
// directory and database on one backend. Most of its tests load documents, post them, take a
// snapshot, run a check and compare the snapshot again, so the snapshot has to follow the last
// intended change. The tests at the end do without the fixture and cover reports of runs that stop
// before a pass starts.
constexpr const char* kFrom = "20260101";
constexpr const char* kTo = "20260131";
// Snapshots compare rows as a sequence, so the query fixes an order. Without it an untouched
// ledger could come back in another order and look changed.
constexpr const char* kLedgerInOrder =
    "select * from JSKKCA order by KCA001, KCA002, KCA003, KCA043, KCA005, KCA018, KCA019, "
    "KCA020";

// One line per difference the check's JSON lists, for comparing with a table of expectations.
std::set<std::string> Differences(const json& document) {
  // Being a set, it ignores the order of the differences and folds equal lines into one. An empty
  // lot leaves its separator behind: an added row ends in a blank, as in "44 added RT1 001 ", and
  // a changed one reads "43 changed LO1 001 : KCA020 3.01->3.02".
  std::set<std::string> lines;
  for (const json& kind : document.at("kinds")) {
    const std::string code = kind.at("kind");
    for (const char* change : {"added", "removed"}) {
      for (const json& row : kind.at(change)) {
        lines.insert(code + ' ' + change + ' ' + row.at("KCA002").get<std::string>() + ' ' +
                     row.at("KCA003").get<std::string>() + ' ' +
                     row.at("KCA043").get<std::string>());
      }
    }
    // A changed row keeps its identifying columns under "key" and lists only the columns that
    // differ, while added and removed rows carry their columns directly.
    for (const json& row : kind.at("changed")) {
      std::string line = code + " changed " + row.at("key").at("KCA002").get<std::string>() + ' ' +
                         row.at("key").at("KCA003").get<std::string>() + ' ' +
                         row.at("key").at("KCA043").get<std::string>() + ':';
      for (const json& column : row.at("columns")) {
        line += ' ' + column.at("column").get<std::string>() + ' ' +
                column.at("old").get<std::string>() + "->" + column.at("new").get<std::string>();
      }
      lines.insert(line);
    }
  }
  return lines;
}

class CheckCommandTest : public testing::TestWithParam<TBackend> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/erphost-check-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
    // array and FDir is taken from it afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FDir = pattern;
    FDb = std::make_unique<TTestDatabase>(GetParam());
  }
  void LoadDocuments() { FDb->RunFile(FixturePath("check-documents.sql")); }
  // GoogleTest calls this even after a failed assertion has ended the test body, so the scratch
  // directory is removed then too.
  void TearDown() override {
    FDb.reset();
    fs::remove_all(FDir);
  }

  TProgramRun Erphost(const std::string& command, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{ERPHOST_PATH, command, "--db", FDb->Target(), "--quiet"};
    // The launch command gets its date range through --param values instead. The extra options
    // come last, after the common ones.
    if (command != "launch") args.insert(args.end(), {"--from", kFrom, "--to", kTo});
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(args, FDir);
  }

  // What a check must leave as it found: every ledger row, and on SQLite the files' bytes.
  struct TSnapshot {
    std::vector<std::vector<std::string>> Rows;
    std::string Files;  // SQLite: the hashes of the database file and its log
    // Compares both members. On PostgreSQL Files is empty on both sides, so the rows alone decide.
    bool operator==(const TSnapshot&) const = default;
    // GoogleTest finds this function through the type and uses it in failure messages, which then
    // show a row count and the hashes in place of the whole ledger.
    friend void PrintTo(const TSnapshot& snapshot, std::ostream* out) {
      *out << snapshot.Rows.size() << " ledger rows; " << snapshot.Files;
    }
  };
  TSnapshot Snapshot() {
    TSnapshot snapshot{FDb->Query(kLedgerInOrder), {}};
    if (GetParam() == TBackend::Sqlite) {
      // Hashed by another process: closing a descriptor of the file here would drop this
      // process's SQLite locks on it, and the next program to close the database would then
      // checkpoint its log as the last one out.
      snapshot.Files =
          RunProgram({"/usr/bin/sha256sum", FDb->Target(), FDb->Target() + "-wal"}, FDir).Out;
    }
    return snapshot;
  }

  std::string InDir(const std::string& name) const { return (FDir / name).string(); }
  json ReadJson(const std::string& name) { return json::parse(ReadWholeFile(FDir / name)); }

  fs::path FDir;
  std::unique_ptr<TTestDatabase> FDb;
};

// Starts from a correctly posted ledger and damages it in known ways, so the expected differences
// are exactly the damage. A re-post must then clear them all, which the second check confirms.
TEST_P(CheckCommandTest, NamesExactlyTheRowsARepostChangesAndChangesNothingItself) {
  LoadDocuments();
  const TProgramRun posted = Erphost("repost", {"--user", "tester"});
  ASSERT_EQ(posted.Status, 0) << posted.Err;
  FDb->Run(
      // missing: the return's row
      "delete from JSKKCA where KCA001 = '44';\n"
      // extra: a row whose source line does not exist
      "insert into JSKKCA (KCA001, KCA002, KCA003, KCA005, KCA043) values "
      "('43', 'LOX', '001', '20260105', '');\n"
      // duplicated: a second copy of a loan-out row
      "insert into JSKKCA select * from JSKKCA where KCA001 = '43' and KCA002 = 'LO1' and "
      "KCA003 = '002';\n"
      // one changed column: the cost amount as rounding on the binary product left it
      "update JSKKCA set KCA020 = '3.01' where KCA001 = '43' and KCA003 = '001';\n"
      // a changed lot row of a sale
      "update JSKKCA set KCA018 = '4' where KCA001 = '33' and KCA043 = 'B';\n"
      // outside the range: not the check's business
      "insert into JSKKCA (KCA001, KCA002, KCA003, KCA005, KCA043) values "
      "('43', 'LOY', '001', '20260201', '');\n");
  // Taken after the damage is done, since the check must keep the wrong rows too.
  const TSnapshot before = Snapshot();

  const TProgramRun check = Erphost("check", {"--format", "json", "--report", InDir("check.json")});
  EXPECT_EQ(check.Status, 3) << check.Err;
  // Values read from the ledger to what a re-post would write: 3.01 stands in the ledger and 3.02
  // is the right amount. The duplicated LO1 002 row gives one removal, because one of its two
  // copies is correct. LOY is absent because its date, 20260201, lies after the range.
  const std::set<std::string> expected{
      "43 removed LOX 001 ",
      "43 removed LO1 002 ",
      "43 changed LO1 001 : KCA020 3.01->3.02",
      "44 added RT1 001 ",
      "33 changed SA1 001 B: KCA018 4->2",
  };
  const json document = json::parse(check.Out);
  EXPECT_EQ(Differences(document), expected) << check.Out;
  EXPECT_TRUE(document.at("differs").get<bool>());
  EXPECT_EQ(Snapshot(), before) << "check changed the database";

  const json report = ReadJson("check.json");
  EXPECT_EQ(report.at("outcome"), "differs");
  EXPECT_EQ(report.at("exitStatus"), 3);
  // The two removals are the LOX row and the surplus copy of LO1 002.
  EXPECT_EQ(report.at("comparison").at(0).at("removed"), 2);

  // The text names the same rows, a limited number of each.
  const TProgramRun text = Erphost("check", {"--limit", "1"});
  EXPECT_EQ(text.Status, 3);
  for (const char* line :
       {"  change  LO1 line 001 no lot:  KCA020 cost amount \"3.01\" -> \"3.02\"",
        "  ... 1 more to remove", "  add     RT1 line 001 no lot\n",
        "  change  SA1 line 001 lot B:  KCA018 stock quantity \"4\" -> \"2\""}) {
    EXPECT_NE(text.Out.find(line), std::string::npos) << line << " in\n" << text.Out;
  }

  const TProgramRun repost = Erphost("repost", {"--user", "tester"});
  ASSERT_EQ(repost.Status, 0) << repost.Err;
  // Passing the same user as the re-post brings the user column into the comparison as well, so
  // status 0 covers that column too.
  const TProgramRun again = Erphost("check", {"--format", "json", "--user", "tester"});
  EXPECT_EQ(again.Status, 0) << again.Out << again.Err;
  EXPECT_TRUE(Differences(json::parse(again.Out)).empty()) << again.Out;
  // Rows outside the range stay as they were.
  EXPECT_EQ(FDb->Query("select count(*) from JSKKCA where KCA002 = 'LOY'").at(0).at(0), "1");
}

// A return's cost may come from a sale's ledger row of the range, which the return pass reads
// before the sales pass rewrites it: the copy must hold those rows, whatever order the kinds are
// given in; only the first pass's own rows are left out of it.
TEST_P(CheckCommandTest, APassReadsTheRowsOfALaterPassAsTheLedgerHoldsThem) {
  LoadDocuments();
  FDb->Run(
      "insert into JSKKBA (KBA001, KBA002, KBA003, KBA004, KBA005, KBA006, KBA007, KBA008) "
      "values ('RT2', 'C01', '20260125', 'D01', 'E1', 'E2', 'E3', 'R1');\n"
      "insert into JSKKBB (KBB001, KBB002, KBB003, KBB005, KBB006, KBB007, KBB008, KBB009, "
      "KBB010, KBB011, KBB023) values ('RT2', '001', 'I2', 'PCS', 'W1', 1, '33', 'SA1', '001', "
      "'T', '');\n");
  ASSERT_EQ(Erphost("repost").Status, 0);
  FDb->Run("update JSKKCA set KCA019 = '7' where KCA001 = '33'");
  const std::set<std::string> expected{
      "44 changed RT2 001 : KCA019 0->7 KCA020 0->7",
      "33 changed SA1 001 A: KCA019 7->2.5",
      "33 changed SA1 001 B: KCA019 7->2.5",
  };
  for (const char* kinds : {"44,33", "33,44"}) {
    SCOPED_TRACE(kinds);
    const TProgramRun check = Erphost("check", {"--format", "json", "--kinds", kinds});
    EXPECT_EQ(check.Status, 3) << check.Err;
    EXPECT_EQ(Differences(json::parse(check.Out)), expected) << check.Out;
  }
}

// The ledger is posted as "tester". A check without a user passes, one for the same user passes,
// and one for "someone" finds differences and ends with 3.
TEST_P(CheckCommandTest, UserIsComparedOnlyWhenGiven) {
  LoadDocuments();
  ASSERT_EQ(Erphost("repost", {"--user", "tester"}).Status, 0);
  struct TCase {
    std::vector<std::string> Options;
    int Status;
  };
  const std::vector<TCase> cases{
      {{}, 0},
      {{"--user", "tester"}, 0},
      {{"--user", "someone"}, 3},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> options{"--format", "csv"};
    options.insert(options.end(), c.Options.begin(), c.Options.end());
    const TProgramRun check = Erphost("check", options);
    EXPECT_EQ(check.Status, c.Status) << check.Out << check.Err;
    if (c.Status == 3) {
      // One line per changed column, and only the user's changed.
      EXPECT_NE(check.Out.find("43,change,LO1,001,,KCA901,tester,someone\r\n"), std::string::npos)
          << check.Out;
      // The search starts at the end of the heading line, because the heading itself contains
      // ",KCA002" and would match. KCA901 does not match ",KCA0", so a hit would mean that some
      // other column differs.
      EXPECT_EQ(check.Out.find(",KCA0", check.Out.find('\n')), std::string::npos) << check.Out;
    }
  }
}

// The ledger a re-post wrote, then stored otherwise but read the same: right all the same, with
// every row counted unchanged, as the check of the ledger as written counts them.
TEST_P(CheckCommandTest, ARightLedgerIsRightHoweverItsRowsAreStored) {
  LoadDocuments();
  ASSERT_EQ(Erphost("repost", {"--user", "tester"}).Status, 0);
  const TProgramRun written = Erphost("check", {"--format", "json", "--user", "tester"});
  ASSERT_EQ(written.Status, 0) << written.Out << written.Err;
  const struct {
    const char* Change;
    const char* Undo;
  } cases[] = {
      // in another order than the re-post writes them: the loan-outs after the rest
      {"create table moved as select * from JSKKCA where KCA001 = '43';\n"
       "delete from JSKKCA where KCA001 = '43';\n"
       "insert into JSKKCA select * from moved;\n"
       "drop table moved;\n",
       ""},
      // a NULL where it writes the empty text, in a key column
      {"update JSKKCA set KCA043 = NULL where KCA043 = '';\n",
       "update JSKKCA set KCA043 = '' where KCA043 is NULL;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Change);
    FDb->Run(c.Change);
    const TProgramRun check = Erphost("check", {"--format", "json", "--user", "tester"});
    EXPECT_EQ(check.Status, 0) << check.Out << check.Err;
    EXPECT_EQ(json::parse(check.Out), json::parse(written.Out));
    if (*c.Undo != 0) FDb->Run(c.Undo);
  }
}

// A refused check ends with 2, puts the message number on standard error and prints nothing on
// standard output, so a script reading the output cannot take a refusal for a result.
TEST_P(CheckCommandTest, RefusedAsARepostIsAndStillChangesNothing) {
  LoadDocuments();
  ASSERT_EQ(Erphost("repost").Status, 0);
  const TSnapshot before = Snapshot();
  struct TCase {
    std::vector<std::string> Options;
    const char* Message;
  };
  const std::vector<TCase> cases{
      {{"--from", "20251201"}, "[263011000]"},  // in the closed months
      {{"--kinds", ""}, "[373011000]"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args{ERPHOST_PATH, "check", "--db", FDb->Target(),
                                  "--from",     kFrom,   "--to", kTo};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    // Positions 4 and 5 hold the default --from and its value, after the program, the command,
    // --db and the target. They are removed so that --from is given once, with the closed month.
    // The case's own options were added at the end and do not shift these positions.
    if (c.Options[0] == "--from") args.erase(args.begin() + 4, args.begin() + 6);
    const TProgramRun check = RunProgram(args, FDir);
    EXPECT_EQ(check.Status, 2) << c.Message << ": " << check.Err;
    EXPECT_NE(check.Err.find(c.Message), std::string::npos) << check.Err;
    EXPECT_TRUE(check.Out.empty()) << check.Out;
  }
  EXPECT_EQ(Snapshot(), before);
}

// stderr says what the check found, as a check; stdout is the product, so losing it fails.
TEST_P(CheckCommandTest, SpeaksAsACheckAndFailsWhenItsOutputIsLost) {
  LoadDocuments();
  // Unlike Erphost, this sends standard output to a path of the case's choosing, which lets one
  // case write to /dev/full. Standard error goes to a file and is read back. Out stays empty in
  // the result, so the cases look only at Status and Err.
  const auto check = [&](const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> args{ERPHOST_PATH, "check", "--db", FDb->Target(),
                                  "--from",     kFrom,   "--to", kTo};
    args.insert(args.end(), extra.begin(), extra.end());
    TProgramRun run;
    run.Status = WaitProgram(StartProgram(args, out, FDir / "stderr"));
    run.Err = ReadWholeFile(FDir / "stderr");
    return run;
  };
  // The cases share one database, so their order matters. The first needs the ledger before any
  // posting, the second posts it, and the third runs on the ledger the second left behind.
  const struct {
    bool RepostFirst;
    std::string Out;
    std::vector<std::string> Extra;
    int Status;
    const char* Said;
    const char* Reason;
  } cases[] = {
      {false, InDir("out"), {}, 3, " rows would change (", "the documents differ from the ledger"},
      {true,
       InDir("out"),
       {"--quiet"},
       0,
       "check finished: the ledger is right",
       "nothing to change, said so even when quiet"},
      {false,
       "/dev/full",
       {"--format", "csv", "--report", InDir("full.json")},
       1,
       "erphost: cannot write the differences to standard output: No space left on device",
       "a script keeping the differences must not get an empty file and a success"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    if (c.RepostFirst) {
      ASSERT_EQ(Erphost("repost").Status, 0);
    }
    const TSnapshot before = Snapshot();
    const TProgramRun run = check(c.Out, c.Extra);
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_NE(run.Err.find(c.Said), std::string::npos) << run.Err;
    // The check must not report itself in the words of a re-post, which would suggest that rows
    // had been written or deleted.
    for (const char* repostWords :
         {"[200221002]", "Re-posting", "re-post done", "deleted", "wrote"}) {
      EXPECT_EQ(run.Err.find(repostWords), std::string::npos) << run.Err;
    }
    EXPECT_EQ(Snapshot(), before);
  }
  // The report is a separate file, so it is still written when standard output fails, and it must
  // record the failure.
  EXPECT_EQ(ReadJson("full.json").at("outcome"), "failed");
}

TEST_P(CheckCommandTest, ReportOfAFailedRunNamesThePassAndTheCause) {
  LoadDocuments();
  // The return now comes from a loan-out of the closed months, whose ledger row (not
  // re-posted) holds a unit cost that is no number: the return pass fails on it, after the
  // loan-out pass has run.
  FDb->Run(
      "update JSKKBB set KBB009 = 'LO0';\n"
      "insert into JSKKCA (KCA001, KCA002, KCA003, KCA005, KCA018, KCA019, KCA043) values "
      "('43', 'LO0', '001', '20251220', '1', '12,5', '');\n");
  for (const char* command : {"repost", "check"}) {
    SCOPED_TRACE(command);
    const TSnapshot before = Snapshot();
    const TProgramRun run = Erphost(command, {"--report", InDir("run.json"), "--user", "tester"});
    EXPECT_EQ(run.Status, 1) << run.Err;
    const json report = ReadJson("run.json");
    EXPECT_EQ(report.at("command"), command);
    EXPECT_EQ(report.at("outcome"), "failed");
    EXPECT_EQ(report.at("exitStatus"), 1);
    EXPECT_EQ(report.at("message"), "203021002");
    EXPECT_EQ(report.at("user"), "tester");
    EXPECT_EQ(report.at("from"), kFrom);
    const json& passes = report.at("passes");
    ASSERT_EQ(passes.size(), 3u) << report.dump(2);
    // A check's passes wrote into its private copy: what they computed, not what the ledger got.
    const bool computed = std::string(command) == "check";
    EXPECT_EQ(passes[0].at("state"), "done");
    EXPECT_EQ(passes[0].at(computed ? "computed" : "written"), 2);
    EXPECT_EQ(passes[1].at("kind"), "44");
    EXPECT_EQ(passes[1].at("state"), "failed");
    EXPECT_EQ(passes[2].at("state"), "not run");
    if (computed) {
      for (const json& pass : passes) {
        EXPECT_FALSE(pass.contains("deleted") || pass.contains("written") || pass.contains("kept"))
            << pass.dump();
      }
    } else {
      EXPECT_EQ(passes[2].at("deleted"), 0) << "a pass that did not run deleted nothing";
    }
    const std::string cause = report.at("cause");
    EXPECT_NE(cause.find("KCA019"), std::string::npos) << cause;
    EXPECT_NE(cause.find("12,5"), std::string::npos) << cause;
    if (std::string(command) == "check") {
      EXPECT_EQ(Snapshot(), before);
      EXPECT_NE(run.Err.find("check failed"), std::string::npos) << run.Err;
      EXPECT_EQ(run.Err.find("what ran before the error stays"), std::string::npos) << run.Err;
    }
  }
}

// Here the range reaches the program as the second and third launch parameters, and "to" in the
// report shows that it arrived. No kinds are named, yet the report lists 43, 44 and 33, so the
// pass at index 2 is the one for kind 33.
TEST_P(CheckCommandTest, ReportNamesTheDatabaseWithoutItsPasswordAndTheRunItDid) {
  LoadDocuments();
  const TProgramRun run =
      Erphost("launch", {"--report", InDir("launch.json"), "--param", "_ParamValue1=QZLUB04",
                         "--param", std::string("_ParamValue2=") + kFrom, "--param",
                         std::string("_ParamValue3=") + kTo});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const json report = ReadJson("launch.json");
  EXPECT_EQ(report.at("outcome"), "done");
  EXPECT_EQ(report.at("kinds"), json({"43", "44", "33"}));
  EXPECT_EQ(report.at("to"), kTo);
  EXPECT_EQ(report.at("passes").at(2).at("written"), 2);
  EXPECT_FALSE(report.at("database").get<std::string>().empty());
  // The times are compared as text. Equal values are accepted, since a short run can start and end
  // on the same reading.
  EXPECT_LE(report.at("started").get<std::string>(), report.at("ended").get<std::string>());
}

// The demo holds the ledger as first posted, which the re-post corrects in many rows of every
// kind; its passes read more rows than a server data set holds at once.
TEST_P(CheckCommandTest, OnTheDemoPredictsExactlyWhatTheRepostThenDoes) {
  ASSERT_EQ(
      RunProgram({ERPHOST_PATH, "init", "--db", FDb->Target(), "--demo", "--lines", "300"}, FDir)
          .Status,
      0);
  const std::string columns =
      "KCA001,KCA002,KCA003,KCA004,KCA005,KCA006,KCA007,KCA008,KCA009,KCA010,KCA011,KCA012,"
      "KCA013,KCA014,KCA015,KCA016,KCA017,KCA018,KCA019,KCA020,KCA021,KCA022,KCA023,KCA024,"
      "KCA025,KCA026,KCA027,KCA028,KCA029,KCA030,KCA901,KCA043";
  std::vector<std::string> names;
  // Each name has six characters and a comma follows it, so the starts are 0, 7, 14 and so on. A
  // name of another length or a space after a comma would shift all names behind it.
  for (size_t start = 0; start < columns.size(); start += 7)
    names.push_back(columns.substr(start, 6));
  // The name must be in the list. For an unknown one the result is names.size(), which is past the
  // end of a row.
  const auto at = [&](const std::string& name) {
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  const std::string inRange = " from JSKKCA where KCA005 between '20261101' and '20261231'";
  // Rows as multisets without the user, which the check leaves out unless asked.
  const auto ledger = [&] {
    // A multiset, because the ledger can hold identical rows and the number of copies counts.
    std::multiset<std::vector<std::string>> rows;
    // The row is taken by value, so its user can be blanked and the row moved into the set.
    for (std::vector<std::string> row : FDb->Query("select " + columns + inRange)) {
      row[at("KCA901")].clear();
      rows.insert(std::move(row));
    }
    return rows;
  };
  const auto asRow = [&](const json& object) {
    std::vector<std::string> row;
    // Puts the values in the order of names, the same order the query uses, so that a JSON row can
    // equal a ledger row. A column missing from the JSON throws here and fails the test.
    for (const std::string& name : names) row.push_back(object.at(name));
    row[at("KCA901")].clear();
    return row;
  };

  std::multiset<std::vector<std::string>> predicted = ledger();
  const TSnapshot before = Snapshot();
  const TProgramRun check =
      RunProgram({ERPHOST_PATH, "check", "--db", FDb->Target(), "--from", "20261101", "--to",
                  "20261231", "--quiet", "--format", "json"},
                 FDir);
  ASSERT_EQ(check.Status, 3) << check.Err;
  EXPECT_EQ(Snapshot(), before);
  const json document = json::parse(check.Out);
  size_t changes = 0;
  for (const json& kind : document.at("kinds")) {
    for (const json& row : kind.at("removed")) {
      // Erasing through the iterator removes one copy. Erasing by value would remove every
      // identical row, although the check lists each surplus copy by itself.
      const auto found = predicted.find(asRow(row));
      ASSERT_NE(found, predicted.end()) << row.dump();
      predicted.erase(found);
    }
    for (const json& row : kind.at("added")) predicted.insert(asRow(row));
    for (const json& change : kind.at("changed")) {
      // The ledger row with this key and these old values becomes one with the new values.
      const auto found = std::find_if(predicted.begin(), predicted.end(), [&](const auto& row) {
        for (const char* key : {"KCA001", "KCA002", "KCA003", "KCA043"}) {
          if (row[at(key)] != change.at("key").at(key)) return false;
        }
        // Several rows can share a key, so the old values must match too before a row is taken as
        // the changed one.
        for (const json& column : change.at("columns")) {
          if (row[at(column.at("column"))] != column.at("old")) return false;
        }
        return true;
      });
      ASSERT_NE(found, predicted.end()) << change.dump();
      // Copied before the erase, which makes the iterator invalid.
      std::vector<std::string> row = *found;
      predicted.erase(found);
      for (const json& column : change.at("columns")) {
        row[at(column.at("column"))] = column.at("new");
      }
      predicted.insert(std::move(row));
      ++changes;
    }
  }
  // Makes sure the demo really has changed rows; otherwise the loop above would have proved
  // nothing about them.
  EXPECT_GT(changes, 0u);

  const TProgramRun repost = RunProgram({ERPHOST_PATH, "repost", "--db", FDb->Target(), "--from",
                                         "20261101", "--to", "20261231", "--quiet"},
                                        FDir);
  ASSERT_EQ(repost.Status, 0) << repost.Err;
  // The users are blank on both sides, so a different user alone does not count as a difference.
  EXPECT_TRUE(ledger() == predicted) << "the re-post did other than the check said";
}

// Every test of the fixture runs once for each backend that AvailableBackends returns.
INSTANTIATE_TEST_SUITE_P(Backends, CheckCommandTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

// The host option names the new, empty directory, which PostgreSQL's client takes as the place of
// a Unix socket. No server listens there, so the connection fails before a pass begins. The report
// then has the outcome "error", no passes and a cause, and the password must not appear anywhere
// in its text.
TEST(RunReportTest, ErrorBeforeTheRunIsReportedWithTheMaskedTarget) {
  char pattern[] = "/tmp/erphost-report-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const std::string report = (dir / "run.json").string();
  const TProgramRun run = RunProgram(
      {ERPHOST_PATH, "repost", "--db", "postgresql://erp:secret@/nodb?host=" + dir.string(),
       "--from", kFrom, "--to", kTo, "--report", report},
      dir);
  EXPECT_EQ(run.Status, 1) << run.Err;
  const std::string text = ReadWholeFile(report);
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  const json document = json::parse(text);
  EXPECT_EQ(document.at("outcome"), "error");
  EXPECT_TRUE(document.at("passes").empty());
  EXPECT_FALSE(document.at("cause").get<std::string>().empty());
  fs::remove_all(dir);
}

// A line refused once it was read still leaves its report; one refused while it is read leaves
// the previous report as it was.
TEST(RunReportTest, UsageRefusedAfterTheLineWasReadIsReported) {
  char pattern[] = "/tmp/erphost-report-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const std::string report = (dir / "run.json").string();
  const std::string db = (dir / "x.sqlite").string();
  const struct {
    std::vector<std::string> Args;
    const char* Outcome;  // nullptr: the previous report stays
  } cases[] = {
      {{"repost", "--db", db, "--from", kFrom, "--to", kTo, "--trace-sql", db + "-wal"}, "usage"},
      {{"launch", "--db", db, "--param", "_ParamValue3=zzz"}, "usage"},
      {{"check", "--db", db, "--from", "2026013", "--to", kTo}, nullptr},
  };
  for (const auto& c : cases) {
    // Written anew for each case, so that no case can pass on the report of the one before. The
    // temporary stream closes at the end of the statement, so the text is in the file before the
    // program starts.
    std::ofstream(report) << "{\"previous\": true}\n";
    std::vector<std::string> args{ERPHOST_PATH};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    // The option comes last, so in the third case the bad date is met before the report's name.
    args.insert(args.end(), {"--report", report});
    const TProgramRun run = RunProgram(args, dir);
    EXPECT_EQ(run.Status, 64) << run.Err;
    const json document = json::parse(ReadWholeFile(report));
    if (c.Outcome == nullptr) {
      EXPECT_TRUE(document.contains("previous")) << document.dump();
      continue;
    }
    EXPECT_EQ(document.at("outcome"), c.Outcome) << document.dump();
    EXPECT_EQ(document.at("exitStatus"), 64);
    EXPECT_EQ(document.at("command"), c.Args[0]);
  }
  fs::remove_all(dir);
}

}  // namespace
