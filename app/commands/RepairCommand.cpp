// `erphost repair`: what check finds wrong in a range, put right in one short transaction.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/check/RangeCheck.h"
#include "app/check/TComparisonOutput.h"
#include "app/cli/Commands.h"
#include "app/cli/LaunchDates.h"
#include "app/report/TRunReport.h"
#include "app/run/GuardedRun.h"
#include "app/run/OpenMonths.h"
#include "app/run/THeadlessRun.h"
#include "app/run/TLedgerRepair.h"
#include "app/run/TStopSignals.h"
#include "app/schema/JobSchema.h"
#include "app/terminal/TextFormat.h"
#include "host/RunInterruption.h"
#include "host/RunMessages.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"
#include "host/db/TForwardingDatabase.h"
#include "host/db/TLedgerLock.h"

namespace {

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

int Repair(const TOptions& given, TRunReport& report) {
  TOptions options = given;
  // Made before the session: its SQLite lock holds a descriptor of the database file, and
  // closing that while SQLite has the file open would drop SQLite's own locks on it.
  std::unique_ptr<TRunGuard> guard;
  // The passes are recorded for the report and the captions even when nothing is printed.
  THeadlessRun run(options, report, nullptr, THeadlessRun::TWatch::Always);
  // The job's "finished" and "failed" speak of a re-post; the repair tells its own end.
  run.FrontEnd.SetUnprinted({std::string(kMsgRunDone), std::string(kMsgRunFailed)});
  TDatabase& database = run.Host.Session().Database();
  if (const std::optional<int> ended = TakeOpenMonths(run, options, report)) return *ended;
  if (options.Command == "launch") {
    // launch --repair: the range is the unattended run's.
    const TLaunchDates dates = LaunchDates(options.Params);
    options.From = dates.From;
    options.To = dates.To;
  }

  TLedgerScope scope;
  scope.RowId = LedgerRowId(database);
  // Unless it only tells what it would do, the repair takes the lock and holds the suite's
  // writers off before it computes, and applies in that same transaction: what it fixes is
  // what it read, whatever another run or a clerk meant to write meanwhile.
  std::unique_ptr<TEndedRun> applying;
  std::chrono::steady_clock::time_point locked;
  if (!options.DryRun) {
    TRunGuardOptions guardOptions = GuardOptions(options, options.From + "-" + options.To);
    guardOptions.Atomic = true;
    guardOptions.EndsWithTheJob = false;
    // The guard borrows the session's database: the session keeps it.
    guard = std::make_unique<TRunGuard>(std::make_unique<TForwardingDatabase>(database),
                                        MakeLedgerLock(options.Db), guardOptions);
    if (const int refused = StartGuardedRun(*guard, std::cerr, report)) return refused;
    applying = std::make_unique<TEndedRun>(*guard);
    locked = std::chrono::steady_clock::now();
    try {
      guard->HoldTables(JobTables());
    } catch (const std::exception& error) {
      applying->Fail();
      std::cerr << "erphost: " << error.what() << '\n'
                << "erphost: the repair was rolled back, nothing was changed in the database\n";
      return TRunEnd::FailedOrStopped(error.what(), InterruptedStatus()).Record(report);
    }
  }
  const auto lockSeconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - locked).count();
  };

  const TRangeCheck check = CheckRange(run, options, scope, report);
  if (const std::optional<int> ended = EndWithoutComparison(run, options, check, "repair", report))
    return *ended;
  const TLedgerComparison& comparison = check.Comparison;
  report.SetComparison(comparison);

  if (options.DryRun || !comparison.Differs()) {
    if (const std::optional<int> lost =
            PrintDifferences(comparison, ComparisonOutputFor(options, run), report)) {
      return *lost;
    }
  }
  if (!comparison.Differs()) {
    std::cerr << "repair finished: the ledger is right, nothing to repair\n";
    // Nothing to write: the transaction, where one was begun, is rolled back, the ledger as it
    // was.
    if (!options.DryRun) report.SetRepair(0, 0, 0, 0);
    return TRunEnd::Of(TRunOutcome::Same).Record(report);
  }
  if (options.DryRun) {
    std::cerr << "repair --dry-run finished: " << WouldChange(comparison)
              << "; nothing was changed in the ledger\n";
    return TRunEnd::Of(TRunOutcome::Differs).Record(report);
  }

  TRepairCounts counts;
  try {
    counts = ApplyLedgerFixes(*guard, scope, comparison.Fixes);
    // A signal during the last statement still stops the commit.
    if (const int signal = RunInterruption()) {
      throw ERunInterrupted(signal, "stopped by " + SignalName(signal) + " before the commit",
                            "commit");
    }
    guard->EndRun(false);
  } catch (const ELedgerChanged& changed) {
    applying->Fail();
    std::cerr << "erphost: " << changed.what() << '\n';
    return TRunEnd::Of(TRunOutcome::Failed, changed.what()).Record(report);
  } catch (const std::exception& error) {
    applying->Fail();
    std::cerr << "erphost: " << error.what() << '\n'
              << "erphost: the repair was rolled back, nothing was changed in the database\n";
    return TRunEnd::FailedOrStopped(error.what(), InterruptedStatus()).Record(report);
  }
  const double held = lockSeconds();
  std::cout << "repaired " << options.From << " to " << options.To << ": "
            << GroupDigits(counts.Removed) << (counts.Removed == 1 ? " row" : " rows")
            << " removed, " << GroupDigits(counts.Added) << " added, "
            << GroupDigits(counts.Changed) << " changed; the ledger was locked for "
            << Milliseconds(held) << '\n'
            << std::flush;
  report.SetRepair(counts.Removed, counts.Added, counts.Changed, held);
  return TRunEnd::Of(TRunOutcome::Done).Record(report);
}

}  // namespace

int RunRepair(const TOptions& options) {
  // launch --repair keeps its command's name, and says it repaired.
  TRunReport report(options.Report, options.Command);
  if (options.Command == "launch") report.SetAsRepair();
  report.SetAsked(options);
  // A stop signal ends the repair cleanly wherever it comes: in its check nothing is applied,
  // in its apply the transaction is rolled back.
  const TStopSignals stopSignals(TStopSignals::TStop::BeforeTheCommit);
  return RunReported(report, [&] {
    if (options.Command != "launch") return Repair(options, report);
    TOptions launch = options;
    launch.Params = CheckedDateParameters(options.Params);
    const TLaunchDates dates = LaunchDates(launch.Params);
    if (!dates.From.empty() || !dates.To.empty()) report.SetRange(dates.From, dates.To);
    return Repair(launch, report);
  });
}
