// erphost repair run as a user runs it, on SQLite and PostgreSQL: the ledger it leaves against
// what a re-post leaves, what it keeps, and a failing statement of its transaction.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"
#include "tests/support/TBackendName.h"
#include "tests/support/TTestDatabase.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using TRows = std::vector<std::vector<std::string>>;

// The range that Erphost gives to each command, both days included. The damages are dated to fit
// it: kExtra lies inside, and kOutsideRange is dated the day after kTo.
constexpr const char* kFrom = "20260101";
constexpr const char* kTo = "20260131";

// Each damage as someone or something left it in a ledger the job had posted right.
constexpr const char* kMissing = "delete from JSKKCA where KCA001 = '44';\n";
// The number LOX belongs to no document of the fixture, so a re-post would not write this row.
constexpr const char* kExtra =
    "insert into JSKKCA (KCA001, KCA002, KCA003, KCA005, KCA043) values "
    "('43', 'LOX', '001', '20260105', '');\n";
// Copies the row whole, so the two are equal in each column and nothing tells the original from
// the copy. A repair has to count equal rows and not merely look for a match.
constexpr const char* kDuplicated =
    "insert into JSKKCA select * from JSKKCA where KCA001 = '43' and KCA002 = 'LO1' and "
    "KCA003 = '002';\n";
constexpr const char* kChangedCost =
    "update JSKKCA set KCA020 = '3.01' where KCA001 = '43' and KCA003 = '001';\n";
// Hits one lot row of a sale, so the repair must tell the rows of one document line apart by
// KCA043.
constexpr const char* kChangedLot =
    "update JSKKCA set KCA018 = '4' where KCA001 = '33' and KCA043 = 'B';\n";
// A row with no document behind it, like kExtra, but outside the range; neither repair nor re-post
// may touch it.
constexpr const char* kOutsideRange =
    "insert into JSKKCA (KCA001, KCA002, KCA003, KCA005, KCA043) values "
    "('43', 'LOY', '001', '20260201', '');\n";

// Runs the real program as a child process against a database of the backend under test. Each test
// makes its own databases through Damaged and keeps its reports in FDir, which is removed
// afterwards.
class RepairCommandTest : public testing::TestWithParam<TBackend> {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/erphost-repair-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FDir = pattern;
  }
  void TearDown() override { fs::remove_all(FDir); }

  // The options in `extra` come after the fixed ones and must not repeat them, since the parser
  // refuses an option given twice. A test that needs another range therefore calls RunProgram
  // itself.
  TProgramRun Erphost(TTestDatabase& db, const std::string& command,
                      std::vector<std::string> extra = {}) {
    std::vector<std::string> args{ERPHOST_PATH, command, "--db", db.Target(), "--quiet",
                                  "--from",     kFrom,   "--to", kTo};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(args, FDir);
  }

  // The check fixture's documents posted by `user`, then `damage` done to the ledger.
  std::unique_ptr<TTestDatabase> Damaged(const std::string& damage,
                                         const std::string& user = "tester") {
    // The order matters: the damage is done after the posting, which would otherwise set it right.
    // Calling this twice with the same arguments gives two separate databases with the same
    // damage. The caller owns the result. EXPECT stands here because ASSERT cannot be used in a
    // function that returns a value.
    auto db = std::make_unique<TTestDatabase>(GetParam());
    db->RunFile(FixturePath("check-documents.sql"));
    const TProgramRun posted = Erphost(*db, "repost", {"--user", user});
    EXPECT_EQ(posted.Status, 0) << posted.Err;
    if (!damage.empty()) db->Run(damage);
    return db;
  }

  // The query sets no order and a database may return the rows in any, so they are sorted here.
  // Equal rows stay in the list, so a duplicate still makes two ledgers differ.
  static TRows Ledger(TTestDatabase& db) {
    TRows rows = db.Query("select * from JSKKCA");
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // SQLite: the hashes of the database file and its log, by another process (closing a
  // descriptor of the file here would drop this process's SQLite locks on it).
  std::string Files(TTestDatabase& db) {
    // On the other backends the result is empty, so comparing two of them proves nothing there and
    // the rows alone count. On SQLite a log that does not exist adds no line, so one that appears
    // later changes the result.
    if (GetParam() != TBackend::Sqlite) return {};
    return RunProgram({"/usr/bin/sha256sum", db.Target(), db.Target() + "-wal"}, FDir).Out;
  }

  std::string InDir(const std::string& name) const { return (FDir / name).string(); }

  fs::path FDir;
};

// Two databases get the same damage; one is repaired, the other re-posted with the same options,
// and the ledgers must then be equal row for row. The re-post serves as the expected result, so no
// rows are written out here.
TEST_P(RepairCommandTest, LeavesTheLedgerARepostLeavesAndCheckThenFindsItRight) {
  const struct {
    const char* Reason;
    std::string Damage;
    std::vector<std::string> Extra;
  } cases[] = {
      {"a missing row is added", kMissing, {}},
      {"a row without a source line is removed", kExtra, {}},
      {"of a duplicated row one copy goes", kDuplicated, {}},
      {"a changed cost is set back", kChangedCost, {}},
      {"a changed lot row of a sale is set back", kChangedLot, {}},
      {"a kind not asked for stays as it is",
       std::string(kMissing) + kChangedCost,
       {"--kinds", "43"}},
      {"a row outside the range stays", std::string(kOutsideRange) + kChangedLot, {}},
      {"all at once",
       std::string(kMissing) + kExtra + kDuplicated + kChangedCost + kChangedLot + kOutsideRange,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    const auto repaired = Damaged(c.Damage);
    const auto reposted = Damaged(c.Damage);
    // The same user who posted the fixture, so that rows already right do not differ in KCA901.
    std::vector<std::string> extra{"--user", "tester"};
    extra.insert(extra.end(), c.Extra.begin(), c.Extra.end());
    const TProgramRun repair = Erphost(*repaired, "repair", extra);
    ASSERT_EQ(repair.Status, 0) << repair.Err;
    EXPECT_NE(repair.Out.find("repaired 20260101 to 20260131: "), std::string::npos) << repair.Out;
    const TProgramRun repost = Erphost(*reposted, "repost", extra);
    ASSERT_EQ(repost.Status, 0) << repost.Err;
    EXPECT_EQ(Ledger(*repaired), Ledger(*reposted));
    // Check gets the same options. In the case limited to kind 43 the rows of kind 44 are still
    // missing, and check passes because it is not asked about them.
    const TProgramRun check = Erphost(*repaired, "check", extra);
    EXPECT_EQ(check.Status, 0) << check.Out;
  }
}

// The three damages need one write each: the deleted row is added, one of the two equal rows is
// removed, and the row with the other cost is changed.
TEST_P(RepairCommandTest, ReportCountsWhatItWroteAndARightLedgerIsNotWrittenAtAll) {
  const auto db = Damaged(std::string(kMissing) + kDuplicated + kChangedCost);
  // No --user is given, though the login name may differ from the user who posted. Rows that
  // differ in the user alone must not be counted, or `changed` would be more than 1.
  const TProgramRun repair = Erphost(*db, "repair", {"--report", InDir("repair.json")});
  ASSERT_EQ(repair.Status, 0) << repair.Err;
  EXPECT_NE(repair.Out.find("1 row removed, 1 added, 1 changed; the ledger was locked for "),
            std::string::npos)
      << repair.Out;
  const json report = json::parse(ReadWholeFile(FDir / "repair.json"));
  EXPECT_EQ(report.at("command"), "repair");
  EXPECT_EQ(report.at("outcome"), "done");
  EXPECT_EQ(report.at("exitStatus"), 0);
  EXPECT_EQ(report.at("repair").at("removed"), 1);
  EXPECT_EQ(report.at("repair").at("added"), 1);
  EXPECT_EQ(report.at("repair").at("changed"), 1);
  // The time depends on the machine, so the test asks just that it is there and not negative.
  EXPECT_GE(report.at("repair").at("lockSeconds").get<double>(), 0.0);

  // Now right: nothing is written, and an SQLite file keeps its bytes.
  const TRows rows = Ledger(*db);
  // Taken after the first repair and before the second, so the comparison below covers the second
  // run alone.
  const std::string files = Files(*db);
  const TProgramRun again = Erphost(*db, "repair", {"--report", InDir("again.json")});
  EXPECT_EQ(again.Status, 0) << again.Err;
  EXPECT_NE(again.Out.find("the ledger is what a re-post"), std::string::npos) << again.Out;
  EXPECT_EQ(Ledger(*db), rows);
  EXPECT_EQ(Files(*db), files);
  const json same = json::parse(ReadWholeFile(FDir / "again.json"));
  // Both outcomes end with status 0; a caller that wants to know whether anything was written has
  // to read `outcome`, `done` or `same`.
  EXPECT_EQ(same.at("outcome"), "same");
  EXPECT_EQ(same.at("repair").at("removed"), 0);
}

TEST_P(RepairCommandTest, DryRunPrintsWhatCheckPrintsAndChangesNothing) {
  const auto db = Damaged(std::string(kExtra) + kChangedLot);
  const TRows rows = Ledger(*db);
  const std::string files = Files(*db);
  const TProgramRun dry = Erphost(*db, "repair", {"--dry-run", "--format", "json"});
  // Status 3 says that differences were found. A dry run uses it as check does, and its output
  // must match check's to the byte.
  EXPECT_EQ(dry.Status, 3) << dry.Err;
  const TProgramRun check = Erphost(*db, "check", {"--format", "json"});
  EXPECT_EQ(dry.Out, check.Out);
  EXPECT_EQ(Ledger(*db), rows);
  EXPECT_EQ(Files(*db), files);
}

// Rows already right keep who wrote them unless --user is given; a row the repair writes is
// the re-post's whole row, its user included.
TEST_P(RepairCommandTest, KeepsTheUserOfRightRowsUnlessOneIsGiven) {
  const auto db = Damaged(kChangedCost, "alice");
  // Without --user, so the user must not count as a difference.
  const TProgramRun repair = Erphost(*db, "repair");
  ASSERT_EQ(repair.Status, 0) << repair.Err;
  const TRows users = db->Query(
      "select KCA001, KCA003, KCA043, KCA901 from JSKKCA order by KCA001, KCA003, KCA043");
  // The name is read from the row the repair wrote, which spares the test from working out the
  // login name itself.
  const std::string login =
      db->Query("select KCA901 from JSKKCA where KCA001 = '43' and KCA003 = '001'")[0][0];
  // Without this the loop below would prove nothing: had the repair kept the old user in the row,
  // login would equal it and each row would pass. The test therefore cannot run under an account
  // of that name.
  EXPECT_NE(login, "alice");
  for (const auto& row : users) {
    // The same row that kChangedCost damaged, the one the repair had to write.
    const bool rewritten = row[0] == "43" && row[1] == "001";
    EXPECT_EQ(row[3], rewritten ? login : "alice") << row[0] << ' ' << row[1] << ' ' << row[2];
  }

  const auto reposted = Damaged(kChangedCost, "alice");
  // With a user given, the rows already right differ in KCA901 and are rewritten too. One database
  // was repaired before and the other is still damaged, yet both must end as the same ledger.
  ASSERT_EQ(Erphost(*db, "repair", {"--user", "bob"}).Status, 0);
  ASSERT_EQ(Erphost(*reposted, "repost", {"--user", "bob"}).Status, 0);
  EXPECT_EQ(Ledger(*db), Ledger(*reposted));
}

// The faults of the apply's statements, each raised by the database: the transaction is rolled
// back whole, whichever statement fails.
TEST_P(RepairCommandTest, AFailedStatementOfTheApplyLeavesTheLedgerAsItWas) {
  // All three damages together make the repair issue a delete, an insert and an update, so each
  // trigger below is sure to be hit.
  const auto db = Damaged(std::string(kMissing) + kDuplicated + kChangedCost);
  const TRows before = Ledger(*db);
  for (const char* statement : {"delete", "insert", "update"}) {
    SCOPED_TRACE(statement);
    const std::string s = statement;
    // The three backends raise an error from a trigger in different ways; PostgreSQL needs a
    // function for it, which must be dropped with the trigger.
    if (GetParam() == TBackend::Sqlite) {
      db->Run("create trigger refuse before " + s + " on JSKKCA begin select raise(abort, " +
              "'JSKKCA refuses the " + s + "'); end");
    } else if (GetParam() == TBackend::Mariadb) {
      db->Run("create trigger refuse before " + s + " on JSKKCA for each row signal sqlstate " +
              "'45000' set message_text = 'JSKKCA refuses the " + s + "'");
    } else {
      db->Run(
          "create function refuse() returns trigger language plpgsql as $$ begin raise "
          "exception 'JSKKCA refuses the " +
          s + "'; end $$; create trigger refuse before " + s +
          " on JSKKCA for each row execute function refuse()");
    }
    const TProgramRun repair = Erphost(*db, "repair", {"--report", InDir("failed.json")});
    EXPECT_EQ(repair.Status, 1) << repair.Err;
    EXPECT_NE(repair.Err.find("JSKKCA refuses the " + s), std::string::npos) << repair.Err;
    EXPECT_NE(repair.Err.find("the repair was rolled back, nothing was changed"), std::string::npos)
        << repair.Err;
    EXPECT_EQ(json::parse(ReadWholeFile(FDir / "failed.json")).at("outcome"), "failed");
    // The trigger goes before the next round creates one of the same name, and before the ledger
    // is compared.
    db->Run(!SpeaksPostgres(GetParam()) ? "drop trigger refuse"
                                        : "drop trigger refuse on JSKKCA; drop function refuse()");
    // The writes that succeeded before the refused one must be gone as well. The damage is thus
    // still there, and the next round starts from the same ledger.
    EXPECT_EQ(Ledger(*db), before);
  }
}

TEST_P(RepairCommandTest, RefusedAsARepostIsWithNothingWritten) {
  const auto db = Damaged(kChangedCost);
  const TRows before = Ledger(*db);
  // A range in a closed month: the window's own check refuses it.
  const TProgramRun refused = RunProgram({ERPHOST_PATH, "repair", "--db", db->Target(), "--quiet",
                                          "--from", "20251201", "--to", "20251231"},
                                         FDir);
  // Runs on the same database, which works because neither run may write. Equal status and equal
  // messages mean that a repair is refused in the words of a re-post.
  const TProgramRun repost = RunProgram({ERPHOST_PATH, "repost", "--db", db->Target(), "--quiet",
                                         "--from", "20251201", "--to", "20251231"},
                                        FDir);
  EXPECT_EQ(refused.Status, 2) << refused.Err;
  EXPECT_EQ(refused.Status, repost.Status);
  EXPECT_EQ(refused.Err, repost.Err);
  EXPECT_EQ(Ledger(*db), before);
  // The end of the range is left out. The parser refuses this with 64, while the closed month
  // above is refused with 2.
  const TProgramRun usage =
      RunProgram({ERPHOST_PATH, "repair", "--db", db->Target(), "--from", kFrom}, FDir);
  EXPECT_EQ(usage.Status, 64) << usage.Err;
}

// Runs each test once for each backend that AvailableBackends returns.
INSTANTIATE_TEST_SUITE_P(Backends, RepairCommandTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
