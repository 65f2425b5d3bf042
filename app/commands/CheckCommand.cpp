// `erphost check`: what a re-post of a range would change in the ledger, changing nothing.
#include <cerrno>
#include <cstring>
#include <iostream>

#include "app/cli/Commands.h"
#include "app/run/FinalMessage.h"
#include "app/cli/InitHint.h"
#include "app/run/RepostWindow.h"
#include "app/check/TComparisonOutput.h"
#include "app/run/TExitStatus.h"
#include "app/run/THeadlessRun.h"
#include "app/check/TLedgerComparison.h"
#include "app/report/TRunReport.h"
#include "app/check/TShadowLedger.h"
#include "app/run/TStopSignals.h"
#include "app/terminal/TextFormat.h"
#include "host/RunInterruption.h"
#include "host/THostApplication.h"
#include "host/TfrmRadical.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

namespace {

// A check changes nothing whatever its end, and says so; a stop names the signal.
int Interrupted(TRunReport& report, const std::string& cause) {
  const int status = InterruptedStatus();
  std::cerr << "check stopped by " << SignalName(RunInterruption())
            << "; nothing was changed in the ledger\n";
  report.SetOutcome("interrupted", status, cause);
  return status;
}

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
  THeadlessFrontEnd& frontEnd = run.FrontEnd;
  TPassWatcher& progress = run.Progress;
  THostSetup& host = run.Host;
  TDatabase& database = host.Session().Database();
  frontEnd.SetWindowAction([&](TfrmRadical& form) {
    RunRepostWindow(form, options.From, options.To, options.Kinds);
    return 0;
  });
  // The job's "finished" and "failed" speak of a re-post; the check tells its own end below.
  frontEnd.SetUnprinted({"200221002", "203021002"});
  host.StopBeforeAnyStatementWhenInterrupted();

  TLedgerComparison comparison;
  {
    const TShadowLedger copy(database);
    run.Plugin.StartPlug(0, kProgramId);
    // Every statement of the run must have reached the copy before it is compared.
    const bool flushed = host.FlushSession();
    report.SetPasses(progress.Passes());
    const std::string last = frontEnd.LastMessageId();
    report.SetMessage(last);
    const std::optional<int> status = flushed ? StatusOfFinalMessage(last) : ExitFailed;
    const std::string& cause = THostApplication::Instance().LastError();
    if (InterruptedStatus() != 0) return Interrupted(report, cause);
    if (!status || *status == ExitFailed) {
      if (!status) {
        std::cerr << "erphost: the run ended without its final message"
                  << (last.empty() ? std::string() : " (last message " + last + ")") << '\n';
      }
      std::cerr << "check failed: the re-post it tried failed; nothing was changed in the ledger\n";
      if (!cause.empty()) std::cerr << "erphost: cause: " << cause << '\n';
      report.SetOutcome("failed", ExitFailed, cause);
      return ExitFailed;
    }
    if (*status == ExitRefused) {
      if (last == "263011000") HintWhenNoCompany(database, options.Db, std::cerr);
      report.SetOutcome("refused", ExitRefused);
      return ExitRefused;
    }
    TLedgerScope scope;
    scope.Ledger = copy.Ledger();
    scope.Rebuilt = copy.Copy();
    scope.Kinds = options.Kinds;
    scope.From = options.From;
    scope.To = options.To;
    scope.CompareUser = !options.User.empty();
    scope.ByteOrder = copy.ByteOrder();
    // Text lists the first rows of each difference only; the rest need only be counted.
    if (options.Format == "text") scope.Keep = options.Limit;
    comparison = CompareLedgers(database, scope);
  }
  if (InterruptedStatus() != 0) return Interrupted(report, {});

  TComparisonOutput output;
  output.Format = options.Format;
  output.Limit = options.Limit;
  output.From = options.From;
  output.To = options.To;
  for (const TPassRecord& pass : progress.Passes()) output.Captions[pass.Kind] = pass.Caption;
  errno = 0;
  PrintComparison(std::cout, comparison, output);
  std::cout << std::flush;
  report.SetComparison(comparison);
  // The differences are the check's product: a script keeping them must not get a part.
  if (!std::cout) {
    const int error = errno;
    const std::string cause = std::string("cannot write the differences to standard output") +
                              (error != 0 ? std::string(": ") + std::strerror(error) : "");
    std::cerr << "erphost: " << cause << '\n';
    report.SetOutcome("failed", ExitFailed, cause);
    return ExitFailed;
  }
  std::cerr << Finding(comparison) << '\n';
  const bool differs = comparison.Differs();
  report.SetOutcome(differs ? "differs" : "same", differs ? ExitDiffers : ExitDone);
  return differs ? ExitDiffers : ExitDone;
}

}  // namespace

int RunCheck(const TOptions& options) {
  TRunReport report(options.Report, "check");
  report.SetTarget(options.Db);
  report.SetRange(options.From, options.To);
  report.SetKinds(options.Kinds);
  const TStopSignals stopSignals;
  return RunReported(report, [&] { return Check(options, report); });
}
