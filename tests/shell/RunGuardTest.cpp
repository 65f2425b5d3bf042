// A run under the host's guard when a statement fails: every statement of a small run, and every
// select it reads or sends ahead, is made to fail in turn, and the ledger must be repaired by one
// rerun, or with --atomic left untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/demo/TDemoCompany.h"
#include "app/run/TGuardedFrontEnd.h"
#include "app/schema/Schema.h"
#include "host/THostApplication.h"
#include "host/TRunGuard.h"
#include "host/TkqDateEdit.h"
#include "host/db/TForwardingDatabase.h"
#include "platform/EDatabaseError.h"
#include "platform/TBitBtn.h"
#include "shell/TfrmVarnex.h"
#include "tests/support/TBackendName.h"
#include "tests/support/THostScope.h"
#include "tests/support/TRecordingFrontEnd.h"
#include "tests/support/TTestDatabase.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

constexpr int kNoFault = 0;
constexpr const char* kInjected = "injected fault";

// How the k-th select read or sent ahead fails: Lost as a failure inside a pipeline is (its
// answer and those behind it in the same call come back null, so they are opened in their
// turn); Raised as a write's failure still on its way is raised with the answers (a select
// sent apart from the writes is only lost: sending ahead raises nothing).
enum class TAheadFault { Lost, Raised };

// One call of ReadAhead or SendAhead: its first select as ReadAheadSelects counts them.
struct TAheadCall {
  bool Sent;
  size_t First;
  size_t Size;
};

// Answers on their way, of which those from the failed one on are lost.
class TFaultyPendingAnswers : public TDatabase::TPendingAnswers {
 public:
  TFaultyPendingAnswers(std::unique_ptr<TPendingAnswers> inner, size_t lostFrom)
      : FInner(std::move(inner)), FLostFrom(lostFrom) {}
  std::vector<std::unique_ptr<TDataSet>> Take() override {
    std::vector<std::unique_ptr<TDataSet>> answers = FInner->Take();
    for (size_t i = FLostFrom; i < answers.size(); ++i) answers[i].reset();
    return answers;
  }

 private:
  std::unique_ptr<TPendingAnswers> FInner;
  size_t FLostFrom;
};

// Fails the k-th statement (or the commit, or the k-th select read or sent ahead) as the
// database would, and counts the statements and the selects read or sent ahead.
class TFaultyDatabase : public TOwningForwardingDatabase {
 public:
  TFaultyDatabase(std::unique_ptr<TDatabase> inner, int failAt, bool failCommit)
      : TOwningForwardingDatabase(std::move(inner)), FFailAt(failAt), FFailCommit(failCommit) {}

  void Execute(const std::string& sql) override {
    Count(sql);
    Inner().Execute(sql);
  }
  std::unique_ptr<TDataSet> Open(const std::string& sql) override {
    Count(sql);
    return Inner().Open(sql);
  }
  // Not the job's statements: their turns come through Open, or memory answers them.
  std::vector<std::unique_ptr<TDataSet>> ReadAhead(
      const std::vector<std::string>& selects) override {
    const size_t failed = CountAhead(selects);
    if (FArmed) FCalls.push_back({false, FReadAhead - selects.size() + 1, selects.size()});
    if (failed < selects.size() && AheadFault == TAheadFault::Raised) {
      FRaisedAhead = true;
      throw EDatabaseError(
          std::string(kInjected) + " ahead at select " + std::to_string(FailAheadAt),
          selects[failed]);
    }
    std::vector<std::unique_ptr<TDataSet>> answers = Inner().ReadAhead(selects);
    for (size_t i = failed; i < answers.size(); ++i) answers[i].reset();
    return answers;
  }
  std::unique_ptr<TPendingAnswers> SendAhead(const std::vector<std::string>& selects) override {
    std::unique_ptr<TPendingAnswers> pending = Inner().SendAhead(selects);
    // Not sent (one connection carries the run): the same selects come again through ReadAhead.
    if (!pending->Sent()) return pending;
    const size_t failed = CountAhead(selects);
    if (FArmed) FCalls.push_back({true, FReadAhead - selects.size() + 1, selects.size()});
    if (failed == selects.size()) return pending;
    return std::make_unique<TFaultyPendingAnswers>(std::move(pending), failed);
  }
  void Commit() override {
    if (FFailCommit) throw EDatabaseError(std::string(kInjected) + " at commit", "commit");
    Inner().Commit();
  }

  // Statements count from here on: the run, not the window's start-up.
  void Arm() { FArmed = true; }
  bool FailAgain = false;
  // The select read or sent ahead that fails (counted as ReadAheadSelects counts them).
  int FailAheadAt = kNoFault;
  TAheadFault AheadFault = TAheadFault::Lost;
  const std::vector<std::string>& Statements() const { return FStatements; }
  size_t ReadAheadSelects() const { return FReadAhead; }
  const std::vector<TAheadCall>& AheadCalls() const { return FCalls; }
  // Whether the failing select ahead raised its failure (it was read ahead, not sent).
  bool RaisedAhead() const { return FRaisedAhead; }

 private:
  void Count(const std::string& sql) {
    if (!FArmed) return;
    FStatements.push_back(sql);
    const int count = static_cast<int>(FStatements.size());
    // Failing again: the first statement applied again after the failure fails too.
    if (count == FFailAt || (FailAgain && FFailAt != kNoFault && count == FFailAt + 1)) {
      throw EDatabaseError(std::string(kInjected) + " at statement " + std::to_string(FFailAt),
                           sql);
    }
  }
  // Where in `selects` the failing one is (their size when none).
  size_t CountAhead(const std::vector<std::string>& selects) {
    if (!FArmed) return selects.size();
    const size_t before = FReadAhead;
    FReadAhead += selects.size();
    if (FailAheadAt == kNoFault || static_cast<size_t>(FailAheadAt) <= before ||
        static_cast<size_t>(FailAheadAt) > FReadAhead)
      return selects.size();
    return static_cast<size_t>(FailAheadAt) - before - 1;
  }

  int FFailAt;
  bool FFailCommit;
  bool FArmed = false;
  std::vector<std::string> FStatements;
  size_t FReadAhead = 0;
  std::vector<TAheadCall> FCalls;
  bool FRaisedAhead = false;
};

struct TRunOutcome {
  std::vector<std::string> Messages;
  std::string Cause;
  std::vector<std::string> Statements;
  size_t ReadAhead = 0;
  std::vector<TAheadCall> AheadCalls;
  bool RaisedAhead = false;
  bool RolledBack = false;
  // An error the run command let through (one raised before the passes).
  std::string Raised;
  std::vector<std::string> Warnings;
};

class TRunGuardTest : public testing::TestWithParam<TBackend> {
 protected:
  TRunGuardTest() : FDatabase(GetParam()) {
    FDatabase.RunFile(FixturePath("shell-company.sql"));
    FDatabase.RunFile(FixturePath("shell-documents.sql"));
    FDatabase.RunFile(FixturePath("shell-ledger.sql"));
  }

  // One press of the run button over January 2026 in a fresh window, as erphost's window does.
  // `grouped` off commits each write alone: the outcome every grouped run must match.
  TRunOutcome Run(bool atomic, int failAt, bool failCommit = false, bool grouped = true,
                  bool failAgain = false) {
    TRunOutcome outcome;
    TRecordingFrontEnd frontEnd;
    TTestDatabase& target = FTarget ? *FTarget : FDatabase;
    auto faulty =
        std::make_unique<TFaultyDatabase>(OpenDatabase(target.Target()), failAt, failCommit);
    TFaultyDatabase& counter = *faulty;
    counter.FailAgain = failAgain;
    counter.FailAheadAt = FFailAheadAt;
    counter.AheadFault = FAheadFault;
    TRunGuardOptions options;
    options.Atomic = atomic;
    options.GroupWrites = grouped;
    options.GroupAge = FGroupAge;
    options.OnWarning = [&outcome](const std::string& text) { outcome.Warnings.push_back(text); };
    options.WaitSeconds = 0;
    options.User = "tester";
    auto guard =
        std::make_unique<TRunGuard>(std::move(faulty), MakeLedgerLock(target.Target()), options);
    TRunGuard& guarded = *guard;
    THostScope host(std::make_unique<TkqDECoder>(std::move(guard)), frontEnd);
    host.Session().SetUserId("tester");
    host.Session().SetReadCache(FReadCache);
    {
      TfrmVarnex form(host.Session());
      form.CreateDataModuleOnce();
      EXPECT_TRUE(form.BeforeStart());
      counter.Arm();
      form.edDate01->SetText(FFrom);
      form.edDate02->SetText(FTo);
      try {
        form.BtnOK->Click();
      } catch (const EDatabaseError& error) {
        outcome.Raised = error.what();
      }
    }
    THostApplication::Instance().EndRun();  // the window closed
    outcome.Messages = frontEnd.MessageIds();
    outcome.Cause = THostApplication::Instance().LastError();
    outcome.Statements = counter.Statements();
    outcome.ReadAhead = counter.ReadAheadSelects();
    outcome.RaisedAhead = counter.RaisedAhead();
    outcome.AheadCalls = counter.AheadCalls();
    outcome.RolledBack = guarded.RolledBack();
    return outcome;
  }

  // The job reports a failed pass with its message and logs the cause; the closing-limit read
  // before the passes is not the job's to catch, so its error reaches the caller.
  static void ExpectFailedAt(const TRunOutcome& failed, int k, const std::string& statement) {
    const std::string cause = std::string(kInjected) + " at statement " + std::to_string(k);
    if (statement.starts_with("select CBA002 from QZLCBA")) {
      EXPECT_TRUE(failed.Messages.empty());
      EXPECT_NE(failed.Raised.find(cause), std::string::npos) << failed.Raised;
      return;
    }
    EXPECT_EQ(failed.Messages, std::vector<std::string>{"203021002"});
    EXPECT_NE(failed.Cause.find(cause), std::string::npos) << failed.Cause;
  }

  TRows Ledger() {
    TRows rows = (FTarget ? *FTarget : FDatabase).Query("select * from JSKKCA");
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  TTestDatabase FDatabase;
  // Where Run and Ledger work instead of FDatabase, and the range the run re-posts.
  TTestDatabase* FTarget = nullptr;
  std::string FFrom = "20260101";
  std::string FTo = "20260131";
  std::chrono::milliseconds FGroupAge = TCommitGroup::kMaxAge;
  // With the read cache, lookups are also read ahead on a server.
  bool FReadCache = false;
  // The select read or sent ahead that fails in Run, and how.
  int FFailAheadAt = kNoFault;
  TAheadFault FAheadFault = TAheadFault::Lost;
};

// The demo company's passes read more source lines than a select's first window, so each
// pass spans many groups, and on a server many windows of lookups read or sent ahead: the
// ledger is the same as with one commit per write and nothing read ahead.
TEST_P(TRunGuardTest, GroupedCommitsRebuildTheDemoLedgerAsSingleCommitsDo) {
  FFrom = TDemoCompany::kFrom;
  FTo = TDemoCompany::kTo;
  const struct {
    bool Grouped, Cache;
    const char* Reason;
  } cases[] = {
      {false, false, "single commits"},
      {true, false, "grouped"},
      {true, true, "grouped, with the read cache"},
  };
  TRows ledgers[std::size(cases)];
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Reason);
    FReadCache = cases[i].Cache;
    TTestDatabase demo(GetParam());
    CreateSuiteTables(demo.Database());
    TDemoCompany(1500).Write(demo.Database());
    FTarget = &demo;
    const TRows before = Ledger();
    const TRunOutcome run = Run(false, kNoFault, false, cases[i].Grouped);
    ASSERT_EQ(run.Messages, std::vector<std::string>{"200221002"});
    EXPECT_EQ(run.ReadAhead > 0, cases[i].Cache && ReadsAhead(GetParam()));
    ledgers[i] = Ledger();
    EXPECT_NE(ledgers[i], before);
    EXPECT_EQ(ledgers[i], ledgers[0]);
    FTarget = nullptr;
  }
}

// With its writes committed in groups, a run that fails at any statement leaves the ledger
// exactly as committing each write alone leaves it, and one rerun repairs it.
TEST_P(TRunGuardTest, AFaultAtAnyStatementIsRepairedByOneRerunByDefault) {
  // Read ahead (with the read cache, on a server) or not, the same.
  for (const bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "read cache on" : "read cache off");
    FReadCache = cache;
    FDatabase.Run("delete from JSKKCA");
    FDatabase.RunFile(FixturePath("shell-ledger.sql"));
    // Groups that end only with their pass, whatever the machine's speed: every fault falls
    // into a group that holds the statements of its pass before it.
    FGroupAge = std::chrono::hours(1);
    const TRows before = Ledger();
    const TRunOutcome single = Run(false, kNoFault, false, false);
    ASSERT_EQ(single.Messages, std::vector<std::string>{"200221002"});
    const TRows singly = Ledger();
    FDatabase.Run("delete from JSKKCA");
    FDatabase.RunFile(FixturePath("shell-ledger.sql"));
    const TRunOutcome clean = Run(false, kNoFault);
    ASSERT_EQ(clean.Messages, std::vector<std::string>{"200221002"});
    EXPECT_EQ(clean.ReadAhead > 0, cache && ReadsAhead(GetParam()));
    const TRows rebuilt = Ledger();
    ASSERT_NE(rebuilt, before);
    EXPECT_EQ(rebuilt, singly);
    EXPECT_EQ(clean.Statements, single.Statements);
    ASSERT_GT(clean.Statements.size(), 10U);

    for (int k = 1; k <= static_cast<int>(clean.Statements.size()); ++k) {
      SCOPED_TRACE("fault at statement " + std::to_string(k) + ": " + clean.Statements[k - 1]);
      FDatabase.Run("delete from JSKKCA");
      FDatabase.RunFile(FixturePath("shell-ledger.sql"));
      const TRunOutcome alone = Run(false, k, false, false);
      const TRows leftAlone = Ledger();
      FDatabase.Run("delete from JSKKCA");
      FDatabase.RunFile(FixturePath("shell-ledger.sql"));
      const TRunOutcome failed = Run(false, k);
      ExpectFailedAt(failed, k, clean.Statements[k - 1]);
      EXPECT_FALSE(failed.RolledBack);
      EXPECT_EQ(Ledger(), leftAlone);
      EXPECT_EQ(failed.Messages, alone.Messages);
      ASSERT_EQ(Run(false, kNoFault).Messages, std::vector<std::string>{"200221002"});
      EXPECT_EQ(Ledger(), rebuilt);
    }
  }
}

// The statements before a failure that cannot be applied again (the database failing once
// more) are named in a warning; the run fails with its own cause, and one rerun repairs it.
TEST_P(TRunGuardTest, AFailedRepairIsToldAndTheRerunRepairsTheLedger) {
  // Groups that end only with their pass (its delete is committed before its rows): with a
  // second loan-out line, the last insert that follows another insert of its pass has that one
  // in its group to apply again.
  FGroupAge = std::chrono::hours(1);
  FDatabase.Run(
      "insert into JSKKAB (KAB001, KAB002, KAB003, KAB005, KAB006, KAB007, KAB008, KAB009, "
      "KAB010, KAB017, KAB018, KAB019, KAB023, KAB035) values ('LO1', '002', 'I1', 'PCS', 'W1', "
      "2, 3, 6, 6, '', '', '', 'T', '')");
  const TRunOutcome clean = Run(false, kNoFault);
  const TRows rebuilt = Ledger();
  int lastInsert = 0;
  bool insertedInPass = false;
  for (size_t i = 0; i < clean.Statements.size(); ++i) {
    if (clean.Statements[i].find("delete") < 2) insertedInPass = false;
    if (!clean.Statements[i].starts_with("insert")) continue;
    if (insertedInPass) lastInsert = static_cast<int>(i) + 1;
    insertedInPass = true;
  }
  ASSERT_GT(lastInsert, 1);
  FDatabase.Run("delete from JSKKCA");
  FDatabase.RunFile(FixturePath("shell-ledger.sql"));
  const TRunOutcome failed = Run(false, lastInsert, false, true, true);
  ExpectFailedAt(failed, lastInsert, clean.Statements[lastInsert - 1]);
  ASSERT_EQ(failed.Warnings.size(), 1U);
  EXPECT_NE(failed.Warnings[0].find("could not be applied again and are not kept: " +
                                    std::string(kInjected)),
            std::string::npos)
      << failed.Warnings[0];
  ASSERT_EQ(Run(false, kNoFault).Messages, std::vector<std::string>{"200221002"});
  EXPECT_EQ(Ledger(), rebuilt);
}

TEST_P(TRunGuardTest, AtomicRunLeavesTheLedgerAsItWasWhateverFails) {
  // Read ahead (with the read cache, on a server) or not, the same.
  for (const bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "read cache on" : "read cache off");
    FReadCache = cache;
    FDatabase.Run("delete from JSKKCA");
    FDatabase.RunFile(FixturePath("shell-ledger.sql"));
    const TRows before = Ledger();
    const TRunOutcome clean = Run(true, kNoFault);
    ASSERT_EQ(clean.Messages, std::vector<std::string>{"200221002"}) << clean.Cause;
    EXPECT_FALSE(clean.RolledBack);
    const TRows rebuilt = Ledger();
    ASSERT_NE(rebuilt, before);

    FDatabase.Run("delete from JSKKCA");
    FDatabase.RunFile(FixturePath("shell-ledger.sql"));
    // The last case fails no statement but the commit: the run must not report success.
    const int statements = static_cast<int>(clean.Statements.size());
    for (int k = 1; k <= statements + 1; ++k) {
      const bool atCommit = k > statements;
      SCOPED_TRACE(atCommit ? std::string("fault at commit")
                            : "fault at statement " + std::to_string(k) + ": " +
                                  clean.Statements[k - 1]);
      const TRunOutcome failed = Run(true, atCommit ? kNoFault : k, atCommit);
      if (atCommit) {
        EXPECT_EQ(failed.Messages, std::vector<std::string>{"203021002"});
        EXPECT_NE(failed.Cause.find(std::string(kInjected) + " at commit"), std::string::npos)
            << failed.Cause;
      } else {
        ExpectFailedAt(failed, k, clean.Statements[k - 1]);
      }
      // The closing-limit read fails before the run writes or begins anything.
      EXPECT_EQ(failed.RolledBack, failed.Raised.empty());
      EXPECT_EQ(Ledger(), before);
    }
    EXPECT_EQ(Run(true, kNoFault).Messages, std::vector<std::string>{"200221002"});
    EXPECT_EQ(Ledger(), rebuilt);
  }
}

// A select read or sent ahead that fails, in a run by default or inside its own transaction
// (atomic): lost, it is opened in its turn and the ledger is as without the fault; raised with
// the answers, the run fails as at a statement, and one rerun repairs the ledger (an atomic
// run leaves it untouched). Every select of a small run fails in turn; in a run of many windows
// (selects sent ahead of their window too) the first and the middle one of each call.
TEST_P(TRunGuardTest, AFaultAtAnySelectReadAheadIsOpenedInItsTurnOrFailsTheRun) {
  FReadCache = true;
  TTestDatabase demo(GetParam());
  CreateSuiteTables(demo.Database());
  TDemoCompany(300).Write(demo.Database());
  const std::vector<std::string> succeeded{"200221002"};
  const struct {
    const char* Name;
    TTestDatabase* Target;
    const char* From;
    const char* To;
    bool EverySelect;
  } companies[] = {
      {"a small run", nullptr, "20260101", "20260131", true},
      {"a run of many windows", &demo, TDemoCompany::kFrom, TDemoCompany::kTo, false},
  };
  for (const auto& company : companies) {
    FTarget = company.Target;
    FFrom = company.From;
    FTo = company.To;
    // The small run starts from its fixture's ledger each time, the other from its own rebuilt.
    const auto fresh = [this] {
      if (FTarget) return;
      FDatabase.Run("delete from JSKKCA");
      FDatabase.RunFile(FixturePath("shell-ledger.sql"));
    };
    for (const bool atomic : {false, true}) {
      SCOPED_TRACE(std::string(company.Name) + (atomic ? ", atomic" : ", by default"));
      FFailAheadAt = kNoFault;
      fresh();
      const TRows before = Ledger();
      const TRunOutcome clean = Run(atomic, kNoFault);
      ASSERT_EQ(clean.Messages, succeeded) << clean.Cause;
      const TRows rebuilt = Ledger();
      const TRows start = FTarget ? rebuilt : before;
      ASSERT_EQ(clean.ReadAhead > 0, ReadsAhead(GetParam()));
      std::vector<size_t> faults;
      bool sent = false;
      for (const TAheadCall& call : clean.AheadCalls) {
        sent = sent || call.Sent;
        if (company.EverySelect) {
          for (size_t i = 0; i < call.Size; ++i) faults.push_back(call.First + i);
        } else {
          faults.push_back(call.First);
          if (call.Size > 2) faults.push_back(call.First + call.Size / 2);
        }
      }
      // Many windows: the next window's lookups are sent ahead while one is worked on.
      if (!company.EverySelect) {
        EXPECT_EQ(sent,
                  atomic ? SendsAheadApartInATransaction(GetParam()) : SendsAheadApart(GetParam()));
      }

      int raised = 0;
      for (const size_t k : faults) {
        for (const TAheadFault fault : {TAheadFault::Lost, TAheadFault::Raised}) {
          SCOPED_TRACE(std::string(fault == TAheadFault::Lost ? "lost" : "raised") +
                       " at select ahead " + std::to_string(k));
          fresh();
          FFailAheadAt = static_cast<int>(k);
          FAheadFault = fault;
          const TRunOutcome failed = Run(atomic, kNoFault);
          FFailAheadAt = kNoFault;
          EXPECT_TRUE(failed.Raised.empty()) << failed.Raised;
          if (!failed.RaisedAhead) {
            EXPECT_EQ(failed.Messages, succeeded) << failed.Cause;
            EXPECT_FALSE(failed.RolledBack);
            EXPECT_EQ(Ledger(), rebuilt);
            continue;
          }
          ++raised;
          EXPECT_EQ(failed.Messages, std::vector<std::string>{"203021002"});
          EXPECT_NE(
              failed.Cause.find(std::string(kInjected) + " ahead at select " + std::to_string(k)),
              std::string::npos)
              << failed.Cause;
          EXPECT_EQ(failed.RolledBack, atomic);
          if (atomic) {
            EXPECT_EQ(Ledger(), start);
          }
          ASSERT_EQ(Run(atomic, kNoFault).Messages, succeeded);
          EXPECT_EQ(Ledger(), rebuilt);
        }
      }
      // Selects read ahead with the writes raise what failed; those sent apart are only lost.
      EXPECT_EQ(raised > 0, ReadsAhead(GetParam()));
    }
  }
  FTarget = nullptr;
}

// The window's own front end: a refused run and a rolled-back one each say so in one box.
TEST_P(TRunGuardTest, WindowShowsARefusalAndARollback) {
  const TRows before = Ledger();
  TLockHolder alice;
  alice.User = "alice";
  alice.Range = "20260101-20260131";
  const auto held = MakeLedgerLock(FDatabase.Target());
  ASSERT_TRUE(held->TryAcquire(alice));

  const struct {
    const char* Label;
    bool Locked;
    int FailAt;
    bool Atomic;
    std::vector<std::string> Messages;
    const char* Says;
  } cases[] = {
      {"lock held elsewhere", true, kNoFault, true, {"erphost-busy"}, "另一个重新过账"},
      {"a statement fails", false, 6, true, {"203021002"}, "nothing was changed"},
      // What the passes before it wrote stays: the box says what the ledger holds of each kind.
      {"a statement fails, not atomic",
       false,
       6,
       false,
       {"203021002"},
       "The ledger now holds: type 43: 1 row before the run, 0 now; type 44: not run; type 33: "
       "not run."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    if (!c.Locked) held->Release();
    TRecordingFrontEnd recording;
    TGuardedFrontEnd frontEnd(recording);
    TRunGuardOptions options;
    options.Atomic = c.Atomic;
    options.WaitSeconds = 0;
    options.Range = [&frontEnd] { return frontEnd.Range(); };
    auto faulty =
        std::make_unique<TFaultyDatabase>(OpenDatabase(FDatabase.Target()), c.FailAt, false);
    TFaultyDatabase& counter = *faulty;
    auto guard =
        std::make_unique<TRunGuard>(std::move(faulty), MakeLedgerLock(FDatabase.Target()), options);
    frontEnd.Watch(*guard);
    THostScope host(std::make_unique<TkqDECoder>(std::move(guard)), frontEnd);
    host.Session().SetUserId("tester");
    host.Session().SetReadCache(FReadCache);
    TfrmVarnex form(host.Session());
    form.CreateDataModuleOnce();
    frontEnd.FormCreated(form);
    ASSERT_TRUE(form.BeforeStart());
    counter.Arm();
    form.edDate01->SetText("20260101");
    form.edDate02->SetText("20260131");
    form.BtnOK->Click();

    EXPECT_EQ(recording.MessageIds(), c.Messages);
    ASSERT_FALSE(recording.Messages.empty());
    const std::string& text = recording.Messages.at(0).Text;
    EXPECT_NE(text.find(c.Says), std::string::npos) << text;
    if (c.Locked) {
      EXPECT_NE(text.find("alice"), std::string::npos) << text;
      EXPECT_NE(text.find("re-posting 20260101 to 20260131"), std::string::npos) << text;
    } else if (c.Atomic) {
      // Nothing stays of a rolled-back run, and a window user has no command line.
      EXPECT_EQ(text.find("stays"), std::string::npos) << text;
      EXPECT_EQ(text.find("--atomic"), std::string::npos) << text;
    }
    if (c.Atomic) {
      EXPECT_EQ(Ledger(), before);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, TRunGuardTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
