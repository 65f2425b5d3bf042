// `erphost check`: what a re-post of a range would change in the ledger, changing nothing.
#include <iostream>

#include "app/check/RangeCheck.h"
#include "app/check/TComparisonOutput.h"
#include "app/cli/Commands.h"
#include "app/report/TRunReport.h"
#include "app/run/OpenMonths.h"
#include "app/run/THeadlessRun.h"
#include "app/run/TStopSignals.h"
#include "host/RunMessages.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

namespace {

// What the check found, in one line on stderr: stdout holds the differences themselves.
std::string Finding(const TLedgerComparison& comparison) {
  const std::string changes = WouldChange(comparison);
  if (changes.empty()) return "check finished: the ledger is right, a re-post would change no row";
  return "check finished: " + changes;
}

int Check(const TOptions& given, TRunReport& report) {
  TOptions options = given;
  // The passes are recorded for the report and the captions even when nothing is printed.
  // Read-only: the ledger's copy lives in the session's temporary database.
  THeadlessRun run(options, report, nullptr, THeadlessRun::TWatch::Always, TOpenMode::ReadOnly);
  // The job's "finished" and "failed" speak of a re-post; the check tells its own end below.
  run.FrontEnd.SetUnprinted({std::string(kMsgRunDone), std::string(kMsgRunFailed)});
  if (const std::optional<int> ended = TakeOpenMonths(run, options, report)) return *ended;

  TLedgerScope scope;
  const TRangeCheck check = CheckRange(run, options, scope, report);
  if (const std::optional<int> ended = EndWithoutComparison(run, options, check, "check", report))
    return *ended;
  const TLedgerComparison& comparison = check.Comparison;

  if (const std::optional<int> lost =
          PrintDifferences(comparison, ComparisonOutputFor(options, run), report)) {
    return *lost;
  }
  std::cerr << Finding(comparison) << '\n';
  return TRunEnd::Of(comparison.Differs() ? TRunOutcome::Differs : TRunOutcome::Same)
      .Record(report);
}

}  // namespace

int RunCheck(const TOptions& options) {
  TRunReport report(options.Report, "check");
  report.SetAsked(options);
  const TStopSignals stopSignals(TStopSignals::TStop::Check);
  return RunReported(report, [&] { return Check(options, report); });
}
