// `erphost check`: what a re-post of a range would change in the ledger, changing nothing.
#include <cerrno>
#include <cstring>
#include <iostream>

#include "app/check/RangeCheck.h"
#include "app/check/TComparisonOutput.h"
#include "app/cli/Commands.h"
#include "app/report/TRunReport.h"
#include "app/run/THeadlessRun.h"
#include "app/run/TStopSignals.h"
#include "app/terminal/TextFormat.h"
#include "host/RunMessages.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

namespace {

// What the check found, in one line on stderr: stdout holds the differences themselves.
std::string Finding(const TLedgerComparison& comparison) {
  int64_t changed = 0, added = 0, removed = 0;
  for (const TLedgerComparison::TKind& kind : comparison.Kinds) {
    changed += kind.ChangedCount;
    added += kind.AddedCount;
    removed += kind.RemovedCount;
  }
  const int64_t rows = changed + added + removed;
  if (rows == 0) return "check finished: the ledger is right, a re-post would change no row";
  return "check finished: " + GroupDigits(rows) + (rows == 1 ? " row" : " rows") +
         " would change (" + GroupDigits(changed) + " changed, " + GroupDigits(added) + " added, " +
         GroupDigits(removed) + " removed)";
}

int Check(const TOptions& options, TRunReport& report) {
  // The passes are recorded for the report and the captions even when nothing is printed.
  // Read-only: the ledger's copy lives in the session's temporary database.
  THeadlessRun run(options, report, nullptr, THeadlessRun::TWatch::Always, TOpenMode::ReadOnly);
  // The job's "finished" and "failed" speak of a re-post; the check tells its own end below.
  run.FrontEnd.SetUnprinted({std::string(kMsgRunDone), std::string(kMsgRunFailed)});

  TLedgerScope scope;
  const TRangeCheck check = CheckRange(run, options, scope, report);
  if (const std::optional<int> ended = EndWithoutComparison(run, options, check, "check", report))
    return *ended;
  const TLedgerComparison& comparison = check.Comparison;

  errno = 0;
  PrintComparison(std::cout, comparison, ComparisonOutputFor(options, run));
  std::cout << std::flush;
  report.SetComparison(comparison);
  // The differences are the check's product: a script keeping them must not get a part.
  if (!std::cout) {
    const int error = errno;
    const std::string cause = std::string("cannot write the differences to standard output") +
                              (error != 0 ? std::string(": ") + std::strerror(error) : "");
    std::cerr << "erphost: " << cause << '\n';
    return TRunEnd::Of(TRunOutcome::Failed, cause).Record(report);
  }
  std::cerr << Finding(comparison) << '\n';
  return TRunEnd::Of(comparison.Differs() ? TRunOutcome::Differs : TRunOutcome::Same)
      .Record(report);
}

}  // namespace

int RunCheck(const TOptions& options) {
  TRunReport report(options.Report, "check");
  report.SetAsked(options);
  const TStopSignals stopSignals;
  return RunReported(report, [&] { return Check(options, report); });
}
