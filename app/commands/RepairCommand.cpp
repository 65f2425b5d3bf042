// `erphost repair`: what check finds wrong in a range, put right in one short transaction.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/cli/Commands.h"
#include "app/run/FinalMessage.h"
#include "app/run/GuardedRun.h"
#include "app/run/RepostWindow.h"
#include "app/check/TComparisonOutput.h"
#include "app/run/TExitStatus.h"
#include "app/run/THeadlessRun.h"
#include "app/check/TLedgerComparison.h"
#include "app/run/TLedgerRepair.h"
#include "app/report/TRunReport.h"
#include "app/check/TShadowLedger.h"
#include "app/run/TStopSignals.h"
#include "host/RunInterruption.h"
#include "host/THostApplication.h"
#include "host/TfrmRadical.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"
#include "host/db/TLedgerLock.h"

namespace {

// The session's database as the apply's guard sees it; the session keeps it.
class TBorrowedDatabase : public TDatabase {
 public:
  explicit TBorrowedDatabase(TDatabase& database) : FDatabase(database) {}
  void Execute(const std::string& sql) override { FDatabase.Execute(sql); }
  std::unique_ptr<TDataSet> Open(const std::string& sql) override { return FDatabase.Open(sql); }
  std::string Kind() const override { return FDatabase.Kind(); }
  std::string Describe() const override { return FDatabase.Describe(); }
  void Flush() override { FDatabase.Flush(); }
  void Begin() override { FDatabase.Begin(); }
  void Commit() override { FDatabase.Commit(); }
  void Rollback() override { FDatabase.Rollback(); }

 private:
  TDatabase& FDatabase;
};

// Whatever leaves the apply, its transaction ends and its lock goes before the session closes.
class TEndedRun {
 public:
  explicit TEndedRun(TRunGuard& guard) : FGuard(guard) {}
  ~TEndedRun() { Fail(); }
  TEndedRun(const TEndedRun&) = delete;
  TEndedRun& operator=(const TEndedRun&) = delete;
  void Fail() noexcept {
    try {
      FGuard.EndRun(true);
    } catch (const std::exception& error) {
      // A rollback that failed leaves the transaction to the connection's close.
      std::cerr << "erphost: " << error.what() << '\n';
    }
  }

 private:
  TRunGuard& FGuard;
};

std::string Milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000);
  return text;
}

int Repair(const TOptions& options, TRunReport& report) {
  // Made before the session: its SQLite lock holds a descriptor of the database file, and
  // closing that while SQLite has the file open would drop SQLite's own locks on it.
  std::unique_ptr<TRunGuard> guard;
  // The passes are recorded for the report and the captions even when nothing is printed.
  THeadlessRun run(options, report, nullptr, THeadlessRun::TWatch::Always);
  THeadlessFrontEnd& frontEnd = run.FrontEnd;
  TPassWatcher& progress = run.Progress;
  THostSetup& host = run.Host;
  TDatabase& database = host.Session().Database();
  frontEnd.SetWindowAction([&](TfrmRadical& form) {
    RunRepostWindow(form, options.From, options.To, options.Kinds);
    return 0;
  });

  TLedgerScope scope;
  scope.Kinds = options.Kinds;
  scope.From = options.From;
  scope.To = options.To;
  scope.CompareUser = !options.User.empty();
  scope.RowId = LedgerRowId(database.Kind());
  if (options.Format == "text") scope.Keep = options.Limit;
  TLedgerComparison comparison;
  {
    // Off to the side: the ledger is only read, and no lock is held while the job runs.
    const TShadowLedger copy(database);
    run.Plugin.StartPlug(0, kProgramId);
    const bool flushed = host.FlushSession();
    report.SetPasses(progress.Passes());
    const std::string last = frontEnd.LastMessageId();
    report.SetMessage(last);
    const std::optional<int> status = flushed ? StatusOfFinalMessage(last) : ExitFailed;
    const std::string& cause = THostApplication::Instance().LastError();
    if (!status || *status == ExitFailed) {
      if (!status) {
        std::cerr << "erphost: the run ended without its final message"
                  << (last.empty() ? std::string() : " (last message " + last + ")") << '\n';
      }
      if (!cause.empty()) std::cerr << "erphost: cause: " << cause << '\n';
      std::cerr << "erphost: nothing was repaired\n";
      report.SetOutcome("failed", ExitFailed, cause);
      return ExitFailed;
    }
    if (*status == ExitRefused) {
      report.SetOutcome("refused", ExitRefused);
      return ExitRefused;
    }
    scope.Ledger = copy.Ledger();
    scope.Rebuilt = copy.Copy();
    scope.ByteOrder = copy.ByteOrder();
    comparison = CompareLedgers(database, scope);
  }
  report.SetComparison(comparison);

  if (options.DryRun || !comparison.Differs()) {
    TComparisonOutput output;
    output.Format = options.Format;
    output.Limit = options.Limit;
    output.From = options.From;
    output.To = options.To;
    for (const TPassRecord& pass : progress.Passes()) output.Captions[pass.Kind] = pass.Caption;
    PrintComparison(std::cout, comparison, output);
    std::cout << std::flush;
  }
  if (options.DryRun) {
    const bool differs = comparison.Differs();
    report.SetOutcome(differs ? "differs" : "same", differs ? ExitDiffers : ExitDone);
    return differs ? ExitDiffers : ExitDone;
  }
  if (!comparison.Differs()) {
    // Nothing to write: no lock, no transaction, the database's files as they were.
    report.SetRepair(0, 0, 0, 0);
    report.SetOutcome("same", ExitDone);
    return ExitDone;
  }

  // From here a stop signal ends the repair cleanly; before, it ends the process as it ends a
  // check, with nothing written.
  const TStopSignals stopSignals;
  TRunGuardOptions guardOptions = GuardOptions(options, options.From + "-" + options.To);
  guardOptions.Atomic = true;
  guard = std::make_unique<TRunGuard>(std::make_unique<TBorrowedDatabase>(database),
                                      MakeLedgerLock(options.Db), guardOptions);
  if (const int refused = StartGuardedRun(*guard, std::cerr, report)) return refused;
  const auto locked = std::chrono::steady_clock::now();
  const auto lockSeconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - locked).count();
  };
  TRepairCounts counts;
  try {
    TEndedRun ended(*guard);
    counts = ApplyLedgerFixes(*guard, scope, comparison.Fixes);
    // A signal during the last statement still stops the commit.
    if (const int signal = RunInterruption()) {
      throw ERunInterrupted(signal, "stopped by " + SignalName(signal) + " before the commit",
                            "commit");
    }
    guard->EndRun(false);
  } catch (const ELedgerChanged& changed) {
    std::cerr << "erphost: " << changed.what() << '\n';
    report.SetOutcome("failed", ExitFailed, changed.what());
    return ExitFailed;
  } catch (const std::exception& error) {
    std::cerr << "erphost: " << error.what() << '\n'
              << "erphost: the repair was rolled back, nothing was changed in the database\n";
    const int interrupted = InterruptedStatus();
    report.SetOutcome(interrupted ? "interrupted" : "failed",
                      interrupted ? interrupted : ExitFailed, error.what());
    return interrupted ? interrupted : ExitFailed;
  }
  const double held = lockSeconds();
  std::cout << "repaired " << options.From << " to " << options.To << ": " << counts.Removed
            << " rows removed, " << counts.Added << " added, " << counts.Changed
            << " changed; the ledger was locked for " << Milliseconds(held) << '\n'
            << std::flush;
  report.SetRepair(counts.Removed, counts.Added, counts.Changed, held);
  report.SetOutcome("done", ExitDone);
  return ExitDone;
}

}  // namespace

int RunRepair(const TOptions& options) {
  TRunReport report(options.Report, "repair");
  report.SetTarget(options.Db);
  report.SetRange(options.From, options.To);
  report.SetKinds(options.Kinds);
  return RunReported(report, [&] { return Repair(options, report); });
}
