// The re-post of a range run off to the side and compared with the ledger.
#include "app/check/RangeCheck.h"

#include "app/check/TShadowLedger.h"
#include "app/cli/Commands.h"
#include "app/cli/TOptions.h"
#include "app/run/RepostWindow.h"
#include "app/run/THeadlessRun.h"
#include "app/run/TStopSignals.h"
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
