// Runs beside the suite's clerks: documents posted, withdrawn and changed on another connection,
// each with its ledger rows in one transaction, at known moments of each pass, and a cost row
// changed in the middle of a pass. The run is held at each moment by a statement hook, and the
// clerk's transaction either ends or is seen waiting for a lock before the run goes on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/TdmVarnex.h"
#include "host/Libqzl.h"
#include "host/TRunGuard.h"
#include "host/TkqDECoder.h"
#include "host/TkqDateEdit.h"
#include "host/db/TDatabase.h"
#include "host/db/TForwardingDatabase.h"
#include "host/db/TLedgerLock.h"
#include "shell/TfrmVarnex.h"
#include "tests/support/ServerLockWait.h"
#include "tests/support/TBackendName.h"
#include "tests/support/TTestDatabase.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;
using TStatements = std::vector<std::string>;

constexpr auto kDeadline = std::chrono::seconds(60);

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The run's database as it is, with a hook told each statement before it goes to it.
class THookedDatabase : public TOwningForwardingDatabase {
 public:
  THookedDatabase(std::unique_ptr<TDatabase> inner, std::function<void(const std::string&)> hook)
      : TOwningForwardingDatabase(std::move(inner)), FHook(std::move(hook)) {}
  void Execute(const std::string& sql) override {
    FHook(sql);
    Inner().Execute(sql);
  }
  std::unique_ptr<TDataSet> Open(const std::string& sql) override {
    FHook(sql);
    return Inner().Open(sql);
  }

 private:
  std::function<void(const std::string&)> FHook;
};

// A clerk of the suite: transactions on a connection of its own, one after the other on a
// thread of their own. Waiting() tells when the database holds one waiting for a lock.
class TClerk {
 public:
  explicit TClerk(TTestDatabase& database) : FDatabase(database) {}
  ~TClerk() {
    if (FThread.joinable()) FThread.join();
  }

  void Start(std::vector<TStatements> transactions) {
    FThread = std::thread([this, transactions = std::move(transactions)] {
      try {
        if (FDatabase.Backend() == TBackend::Sqlite) {
          RunOnSqlite(transactions);
        } else {
          RunOnServer(transactions);
        }
      } catch (const std::exception& error) {
        FError = error.what();
      }
      FDone = true;
    });
  }

  // Until every transaction has ended or one waits for a lock; false when neither comes.
  bool DoneOrWaiting() {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    std::unique_ptr<TLockWaitWatch> watch;
    if (FDatabase.Backend() != TBackend::Sqlite)
      watch = std::make_unique<TLockWaitWatch>(FDatabase.Target(), FDatabase.Backend());
    while (std::chrono::steady_clock::now() < deadline) {
      if (FDone || FWaiting) return true;
      if (const int pid = FPid; pid != 0 && watch->Waits(pid)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // What failed, empty when every transaction was committed.
  std::string Join() {
    FThread.join();
    return FError;
  }

 private:
  static int OnBusy(void* self, int /*count*/) {
    auto& clerk = *static_cast<TClerk*>(self);
    clerk.FWaiting = true;
    if (std::chrono::steady_clock::now() > clerk.FGiveUp) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
  }

  void RunOnSqlite(const std::vector<TStatements>& transactions) {
    sqlite3* db = nullptr;
    if (sqlite3_open(FDatabase.Target().c_str(), &db) != SQLITE_OK)
      throw std::runtime_error("cannot open " + FDatabase.Target());
    FGiveUp = std::chrono::steady_clock::now() + kDeadline;
    sqlite3_busy_handler(db, &TClerk::OnBusy, this);
    const auto exec = [&](const std::string& sql) {
      char* message = nullptr;
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : "?";
        sqlite3_free(message);
        sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        throw std::runtime_error(text + " in " + sql);
      }
    };
    for (const TStatements& transaction : transactions) {
      exec("begin immediate");
      for (const std::string& sql : transaction) exec(sql);
      exec("commit");
    }
    sqlite3_close(db);
  }

  void RunOnServer(const std::vector<TStatements>& transactions) {
    std::unique_ptr<TDatabase> db = OpenDatabase(FDatabase.Target(), TOpenMode::MustExist);
    for (const TStatements& transaction : transactions) {
      db->Begin();
      FPid = ServerSessionId(*db, FDatabase.Backend());
      for (const std::string& sql : transaction) db->Execute(sql);
      db->Commit();
      FPid = 0;
    }
  }

  TTestDatabase& FDatabase;
  std::thread FThread;
  std::atomic<bool> FDone{false};
  std::atomic<bool> FWaiting{false};
  std::atomic<int> FPid{0};
  std::chrono::steady_clock::time_point FGiveUp;
  std::string FError;
};

// The window and its data module on a session, the range set: the three passes in their order.
void RepostAll(TkqDECoder& session) {
  TfrmVarnex form(session);
  form.CreateDataModuleOnce();
  auto& module = dynamic_cast<TdmVarnex&>(*form.DataModule());
  form.edDate01->SetText("20260201");
  form.edDate02->SetText("20260228");
  module.FRangeCondition = GenStartEndSQL("", "KCA005", "20260201", "20260228");
  module.RepostLoanOut();
  module.RepostLoanReturn();
  module.RepostSalesFromLoan();
  session.Database().Flush();
}

// Where the run is held: before the statement of the pass of kind `Kind` that matches.
enum class TMoment { Delete, SourceSelect, FirstInsert, ThirdInsert };

struct TTrial {
  const char* Label;
  const char* Kind;
  TMoment Moment;
};

const TTrial kTrials[] = {
    {"loan-out pass, before its delete", "43", TMoment::Delete},
    {"loan-out pass, between its delete and its select", "43", TMoment::SourceSelect},
    {"loan-out pass, at its first row", "43", TMoment::FirstInsert},
    {"loan-out pass, at its third row", "43", TMoment::ThirdInsert},
    {"return pass, before its delete", "44", TMoment::Delete},
    {"return pass, between its delete and its select", "44", TMoment::SourceSelect},
    {"return pass, at its first row", "44", TMoment::FirstInsert},
    {"sales pass, before its delete", "33", TMoment::Delete},
    {"sales pass, between its delete and its select", "33", TMoment::SourceSelect},
    {"sales pass, at its first row", "33", TMoment::FirstInsert},
};

// Tells which statement of which pass a statement is, as the run issues them.
class TMomentWatch {
 public:
  explicit TMomentWatch(const TTrial& trial) : FTrial(trial) {}
  // True once, at the trial's moment.
  bool IsTheMoment(const std::string& sql) {
    if (FFired) return false;
    const std::string text = Lower(sql);
    const bool ledgerDelete = text.find("delete") != std::string::npos &&
                              text.find("jskkca") != std::string::npos &&
                              text.find("kca001='") != std::string::npos;
    if (ledgerDelete) {
      FInKind = text.find("kca001='" + std::string(FTrial.Kind) + "'") != std::string::npos;
      FInserts = 0;
      if (FInKind && FTrial.Moment == TMoment::Delete) return FFired = true;
      return false;
    }
    if (!FInKind) return false;
    if (text.find("select * from jskk") != std::string::npos)
      return FFired = FTrial.Moment == TMoment::SourceSelect;
    if (text.find("insert into jskkca") != std::string::npos) {
      ++FInserts;
      if (FTrial.Moment == TMoment::FirstInsert && FInserts == 1) return FFired = true;
      if (FTrial.Moment == TMoment::ThirdInsert && FInserts == 3) return FFired = true;
    }
    return false;
  }
  bool Fired() const { return FFired; }

 private:
  const TTrial& FTrial;
  bool FInKind = false;
  int FInserts = 0;
  bool FFired = false;
};

class LiveClerksTest : public testing::TestWithParam<TBackend> {
 protected:
  // A fresh company with its ledger re-posted, and the ledger rows the clerks' documents get
  // from a re-post, kept in tables the job does not read.
  void Prepare() {
    FDatabase = std::make_unique<TTestDatabase>(GetParam());
    FDatabase->RunFile(FixturePath("engine-master.sql"));
    FDatabase->RunFile(FixturePath("engine-documents.sql"));
    RepostPlainly();
    // A new slip, and a line's quantity changed: what a re-post writes for each.
    FDatabase->Run(kNewHeader);
    FDatabase->Run(kNewLine);
    FDatabase->Run(kChangeQuantity);
    RepostPlainly();
    FDatabase->Run(
        "create table CLERKNEW as select * from JSKKCA where KCA001 = '43' and KCA002 "
        "= 'NEW1'");
    FDatabase->Run(
        "create table CLERKQTY as select * from JSKKCA where KCA001 = '43' and KCA002 "
        "= 'LO2' and KCA003 = '003'");
    FDatabase->Run("delete from JSKKAA where KAA001 = 'NEW1'");
    FDatabase->Run("delete from JSKKAB where KAB001 = 'NEW1'");
    FDatabase->Run(
        "update JSKKAB set KAB007 = 4, KAB009 = 50 where KAB001 = 'LO2' and KAB002 = '003'");
    RepostPlainly();
  }

  void RepostPlainly() {
    std::unique_ptr<TkqDECoder> session = FDatabase->MakeSession();
    session->SetUserId("U01");
    RepostAll(*session);
  }

  TRows Ledger() {
    return FDatabase->Query("select * from JSKKCA order by KCA001, KCA002, KCA003, KCA043, KCA005");
  }

  // The clerks' three transactions: a slip posted, a line withdrawn, a quantity changed, each
  // with its ledger rows.
  static std::vector<TStatements> ClerkTransactions() {
    return {
        {kNewHeader, kNewLine, "insert into JSKKCA select * from CLERKNEW"},
        {"update JSKKAB set KAB023 = 'F' where KAB001 = 'LO2' and KAB002 = '004'",
         "delete from JSKKCA where KCA001 = '43' and KCA002 = 'LO2' and KCA003 = '004'"},
        {kChangeQuantity,
         "delete from JSKKCA where KCA001 = '43' and KCA002 = 'LO2' and KCA003 = '003'",
         "insert into JSKKCA select * from CLERKQTY"},
    };
  }

  // A run of the three passes through the run guard, held at `hold` (told each statement).
  void GuardedRun(bool atomic, bool readCache, std::function<void(const std::string&)> hold) {
    std::unique_ptr<TDatabase> inner = OpenDatabase(FDatabase->Target(), TOpenMode::MustExist);
    std::unique_ptr<TLedgerLock> lock = inner->LedgerLock();
    TRunGuardOptions options;
    options.Atomic = atomic;
    options.User = "tester";
    auto guard = std::make_unique<TRunGuard>(
        std::make_unique<THookedDatabase>(std::move(inner), std::move(hold)), std::move(lock),
        options);
    TRunGuard& run = *guard;
    TkqDECoder session(std::move(guard));
    session.SetUserId("U01");
    session.SetReadCache(readCache);
    RepostAll(session);
    run.EndRun(false);
  }

  static constexpr const char* kNewHeader =
      "insert into JSKKAA (KAA001, KAA002, KAA003, KAA004, KAA005, KAA006, KAA007, KAA008, "
      "KAA009, KAA010) values ('NEW1', 'C09', '20260207', 'D09', '', '', '', 'RMB', 1, '')";
  static constexpr const char* kNewLine =
      "insert into JSKKAB (KAB001, KAB002, KAB003, KAB005, KAB006, KAB007, KAB008, KAB009, "
      "KAB010, KAB017, KAB018, KAB019, KAB023, KAB035) values ('NEW1', '001', 'I1', 'PCS', "
      "'W1', 3, 12.5, 37.5, 37.5, '', '', '', 'T', '')";
  static constexpr const char* kChangeQuantity =
      "update JSKKAB set KAB007 = 7, KAB009 = 87.5 where KAB001 = 'LO2' and KAB002 = '003'";

  std::unique_ptr<TTestDatabase> FDatabase;
};

TEST_P(LiveClerksTest, EveryDocumentEndsWithTheRowsARepostWritesWhateverClerksDoMeanwhile) {
  for (const bool atomic : {false, true}) {
    for (const TTrial& trial : kTrials) {
      SCOPED_TRACE(std::string(atomic ? "--atomic, " : "") + trial.Label);
      Prepare();
      TClerk clerk(*FDatabase);
      TMomentWatch watch(trial);
      bool seen = true;
      GuardedRun(atomic, true, [&](const std::string& sql) {
        if (!watch.IsTheMoment(sql)) return;
        clerk.Start(ClerkTransactions());
        seen = clerk.DoneOrWaiting();
      });
      ASSERT_TRUE(watch.Fired()) << "the run never reached the moment";
      ASSERT_TRUE(seen) << "the clerk neither ended nor waited for a lock within "
                        << kDeadline.count() << " s";
      ASSERT_EQ(clerk.Join(), "");
      const TRows afterRun = Ledger();
      RepostPlainly();
      EXPECT_EQ(afterRun, Ledger()) << "the ledger differs from a re-post's";
    }
  }
}

// A cost changed by another connection while the loan-out pass values its rows: every row of
// the item is valued with one cost, the old one or the new.
TEST_P(LiveClerksTest, ACostChangedMidRunValuesEveryRowOfTheRunWithOneCost) {
  Prepare();
  // The unit costs of item I1's loan-out rows: one per costing source the fixture gives it,
  // whether the run sees the old costs or the new; one more when it sees both.
  const std::string costs =
      "select distinct KCA019 from JSKKCA where KCA001 = '43' and KCA006 = 'I1'";
  const size_t sources = FDatabase->Query(costs).size();
  for (const bool readCache : {true, false}) {
    SCOPED_TRACE(readCache ? "read cache" : "no read cache");
    Prepare();
    TClerk clerk(*FDatabase);
    const TTrial trial{"", "43", TMoment::ThirdInsert};
    TMomentWatch watch(trial);
    bool seen = true;
    GuardedRun(false, readCache, [&](const std::string& sql) {
      if (!watch.IsTheMoment(sql)) return;
      clerk.Start({{"update QZLDEA set DEA022 = DEA022 * 2 + 1",
                    "update JSKLPA set LPA005 = "
                    "LPA005 * 2 + 1",
                    "update JSKLQA set LQA003 = LQA003 * 2 + 1"}});
      seen = clerk.DoneOrWaiting();
    });
    ASSERT_TRUE(watch.Fired());
    ASSERT_TRUE(seen);
    ASSERT_EQ(clerk.Join(), "");
    EXPECT_EQ(FDatabase->Query(costs).size(), sources) << "rows of one run valued with two costs";
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, LiveClerksTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
