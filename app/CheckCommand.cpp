// `erphost check`: what a re-post of a range would change in the ledger, changing nothing.
#include <iostream>

#include "app/Commands.h"
#include "app/FinalMessage.h"
#include "app/RepostWindow.h"
#include "app/TComparisonOutput.h"
#include "app/TExitStatus.h"
#include "app/THeadlessRun.h"
#include "app/TLedgerComparison.h"
#include "app/TRunReport.h"
#include "app/TShadowLedger.h"
#include "host/THostApplication.h"
#include "host/TfrmRadical.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

namespace {

int Check(const TOptions& options, TRunReport& report) {
  // The passes are recorded for the report and the captions even when nothing is printed.
  // Read-only: the ledger's copy lives in the session's temporary database.
  THeadlessRun run(options, report, nullptr, THeadlessRun::TWatch::Always, TOpenMode::ReadOnly);
  THeadlessFrontEnd& frontEnd = run.FrontEnd;
  TProgressPrinter& progress = run.Progress;
  THostSetup& host = run.Host;
  TDatabase& database = host.Session().Database();
  frontEnd.SetWindowAction([&](TfrmRadical& form) {
    RunRepostWindow(form, options.From, options.To, options.Kinds);
    return 0;
  });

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
    if (!status || *status == ExitFailed) {
      if (!status) {
        std::cerr << "erphost: the run ended without its final message"
                  << (last.empty() ? std::string() : " (last message " + last + ")") << '\n';
      }
      if (!cause.empty()) std::cerr << "erphost: cause: " << cause << '\n';
      report.SetOutcome("failed", ExitFailed, cause);
      return ExitFailed;
    }
    if (*status == ExitRefused) {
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

  TComparisonOutput output;
  output.Format = options.Format;
  output.Limit = options.Limit;
  output.From = options.From;
  output.To = options.To;
  for (const TPassRecord& pass : progress.Passes()) output.Captions[pass.Kind] = pass.Caption;
  PrintComparison(std::cout, comparison, output);
  std::cout << std::flush;
  report.SetComparison(comparison);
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
  return RunReported(report, [&] { return Check(options, report); });
}
