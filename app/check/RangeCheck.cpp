// The re-post of a range run off to the side and compared with the ledger.
#include "app/check/RangeCheck.h"

#include <iostream>

#include "app/check/TShadowLedger.h"
#include "app/cli/Commands.h"
#include "app/cli/InitHint.h"
#include "app/cli/TOptions.h"
#include "app/run/RepostWindow.h"
#include "app/run/THeadlessRun.h"
#include "app/run/TStopSignals.h"
#include "host/RunMessages.h"
#include "host/TfrmRadical.h"
#include "host/TkqDECoder.h"

TRangeCheck CheckRange(THeadlessRun& run, const TOptions& options, TLedgerScope& scope,
                       TRunReport& report) {
  TDatabase& database = run.Host.Session().Database();
  run.FrontEnd.SetWindowAction([&](TfrmRadical& form) {
    RunRepostWindow(form, options.From, options.To, options.Kinds);
    return 0;
  });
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
    const TShadowLedger copy(database);
    run.Plugin.StartPlug(0, kProgramId);
    // Every statement of the run must have reached the copy before it is compared.
    check.Left = run.Finish(report);
    check.End = EndOfRun(check.Left, TRunReading::SignalFirst);
    if (!check.End.Succeeded()) return check;
    scope.Ledger = copy.Ledger();
    scope.Rebuilt = copy.Copy();
    scope.ByteOrder = copy.ByteOrder();
    check.Comparison = CompareLedgers(database, scope);
  }
  if (const int interrupted = InterruptedStatus()) check.End = TRunEnd::Stopped(interrupted, {});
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
