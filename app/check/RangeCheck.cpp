// The re-post of a range run off to the side and compared with the ledger.
#include "app/check/RangeCheck.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "app/check/TShadowLedger.h"
#include "app/cli/Commands.h"
#include "app/cli/InitHint.h"
#include "app/cli/TOptions.h"
#include "app/report/TRunReport.h"
#include "app/run/RepostWindow.h"
#include "app/run/THeadlessRun.h"
#include "app/run/TStopSignals.h"
#include "app/terminal/TextFormat.h"
#include "host/RunInterruption.h"
#include "host/RunMessages.h"
#include "host/TfrmRadical.h"
#include "host/TkqDECoder.h"

TRangeCheck CheckRange(THeadlessRun& run, const TOptions& options, TLedgerScope& scope,
                       TRunReport& report) {
  TDatabase& database = run.Host.Session().Database();
  if (options.Command == "launch") {
    // The job's own unattended start-up runs it and closes the window; one left open ran
    // nothing, and nothing is computed.
    run.Host.SetLaunchParameters(options.Params);
    run.FrontEnd.SetWindowAction([](TfrmRadical& form) {
      form.Close();
      return 0;
    });
  } else {
    run.FrontEnd.SetWindowAction([&](TfrmRadical& form) {
      RunRepostWindow(form, options.From, options.To, options.Kinds);
      return 0;
    });
  }
  run.Host.StopBeforeAnyStatementWhenInterrupted();
  scope.Kinds = options.Kinds;
  scope.From = options.From;
  scope.To = options.To;
  scope.CompareUser = !options.User.empty();
  // Text lists the first rows of each difference only; the rest need only be counted.
  if (options.Format == "text") scope.Keep = options.Limit;

  TRangeCheck check;
  {
    // Off to the side: the ledger is only read, and no lock is held while the job runs.
    const TShadowLedger copy(database, RowsFirstDeleted(options.Kinds, options.From, options.To));
    // A stop in the job's start-up leaves StartPlug before the job can end the run itself.
    std::string stoppedAtStart;
    try {
      run.Plugin.StartPlug(0, kProgramId);
    } catch (const ERunInterrupted& stopped) {
      stoppedAtStart = stopped.what();
    }
    // Every statement of the run must have reached the copy before it is compared.
    check.Left = run.Finish(report);
    if (check.Left.Cause.empty()) check.Left.Cause = stoppedAtStart;
    // A stop after the job's last statement: what it computed is whole, but it is not compared.
    if (check.Left.Cause.empty() && check.Left.Interrupted != 0) {
      check.Left.Cause = StoppedComputing(RunInterruption());
    }
    // The unattended run shows no final message: its end is what the host logged.
    check.End = options.Command == "launch" && check.Left.Interrupted == 0
                    ? EndOfRun(check.Left, TRunReading::LoggedCause)
                    : EndOfRun(check.Left, TRunReading::SignalFirst);
    if (!check.End.Succeeded()) return check;
    scope.Ledger = copy.Ledger();
    scope.Rebuilt = copy.Copy();
    scope.ByteOrder = copy.ByteOrder();
    scope.WriteOrder = copy.WriteOrder();
    scope.RowsAlike = copy.RowsAlike();
    check.Comparison = CompareLedgers(database, scope);
  }
  // A comparison cut short proves nothing, and a whole one is not what a stop asked for.
  if (const int interrupted = InterruptedStatus()) {
    check.End = TRunEnd::Stopped(interrupted, "stopped by " + SignalName(RunInterruption()) +
                                                  " while comparing the ledger with the re-post");
  }
  return check;
}

std::optional<int> EndWithoutComparison(THeadlessRun& run, const TOptions& options,
                                        const TRangeCheck& check, const std::string& command,
                                        TRunReport& report) {
  const TRunEnd& end = check.End;
  switch (end.Outcome) {
    case TRunOutcome::Interrupted:
      // Whatever its end, the computation changed nothing, and says so; a stop names the signal.
      TellStoppedUnchanged(std::cerr, command);
      break;
    case TRunOutcome::Failed:
      if (end.WithoutFinalMessage) TellWithoutFinalMessage(std::cerr, check.Left.LastMessage);
      std::cerr << command
                << " failed: the re-post it tried failed; nothing was changed in the ledger\n";
      if (!end.Cause.empty()) std::cerr << "erphost: cause: " << end.Cause << '\n';
      break;
    case TRunOutcome::Refused:
      if (check.Left.LastMessage == kMsgBeforeClosing) {
        HintWhenNoCompany(run.Host.Session().Database(), options.Db, std::cerr);
      }
      break;
    default:
      return std::nullopt;
  }
  return end.Record(report);
}

TComparisonOutput ComparisonOutputFor(const TOptions& options, const THeadlessRun& run) {
  TComparisonOutput output;
  output.Format = options.Format;
  output.Limit = options.Limit;
  output.From = options.From;
  output.To = options.To;
  for (const TPassRecord& pass : run.Progress.Passes()) output.Captions[pass.Kind] = pass.Caption;
  return output;
}

std::string WouldChange(const TLedgerComparison& comparison) {
  int64_t changed = 0, added = 0, removed = 0;
  for (const TLedgerComparison::TKind& kind : comparison.Kinds) {
    changed += kind.ChangedCount;
    added += kind.AddedCount;
    removed += kind.RemovedCount;
  }
  const int64_t rows = changed + added + removed;
  if (rows == 0) return {};
  return GroupDigits(rows) + (rows == 1 ? " row" : " rows") + " would change (" +
         GroupDigits(changed) + " changed, " + GroupDigits(added) + " added, " +
         GroupDigits(removed) + " removed)";
}

std::optional<int> PrintDifferences(const TLedgerComparison& comparison,
                                    const TComparisonOutput& output, TRunReport& report) {
  errno = 0;
  PrintComparison(std::cout, comparison, output);
  std::cout << std::flush;
  report.SetComparison(comparison);
  if (std::cout) return std::nullopt;
  const int error = errno;
  const std::string cause = std::string("cannot write the differences to standard output") +
                            (error != 0 ? std::string(": ") + std::strerror(error) : "");
  std::cerr << "erphost: " << cause << '\n';
  return TRunEnd::Of(TRunOutcome::Failed, cause).Record(report);
}
