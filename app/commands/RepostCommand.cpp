// `erphost repost`: the window driven headless over a date range and a choice of kinds.
#include <iostream>

#include "app/cli/Commands.h"
#include "app/run/FinalMessage.h"
#include "app/run/GuardedRun.h"
#include "app/cli/InitHint.h"
#include "app/run/RepostWindow.h"
#include "app/run/TExitStatus.h"
#include "app/run/THeadlessRun.h"
#include "app/report/TRunReport.h"
#include "app/run/TStopSignals.h"
#include "host/THostApplication.h"
#include "host/TfrmRadical.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

namespace {

int Repost(const TOptions& options, TRunReport& report) {
  const TRunGuardOptions guard = GuardOptions(options, options.From + "-" + options.To);
  THeadlessRun run(options, report, &guard, THeadlessRun::TWatch::WhenShownOrReported);
  THeadlessFrontEnd& frontEnd = run.FrontEnd;
  THostSetup& host = run.Host;
  frontEnd.SetWindowAction([&](TfrmRadical& form) {
    RunRepostWindow(form, options.From, options.To, options.Kinds);
    return 0;
  });

  if (const int refused = StartGuardedRun(*host.Guard(), std::cerr, report)) return refused;
  run.Plugin.StartPlug(0, kProgramId);
  const bool flushed = host.FlushSession();

  const std::string last = frontEnd.LastMessageId();
  report.SetPasses(run.Progress.Passes());
  report.SetMessage(last);
  const std::string& cause = THostApplication::Instance().LastError();
  if (!flushed) {
    std::cerr << "erphost: cause: " << cause << '\n';
    return ReportFailedRun(*host.Guard(), report, cause, std::cerr, run.FrontEnd.ToldRolledBack());
  }
  const std::optional<int> status = StatusOfFinalMessage(last);
  if (!status) {
    std::cerr << "erphost: the run ended without its final message"
              << (last.empty() ? std::string() : " (last message " + last + ")") << '\n';
    if (!cause.empty()) std::cerr << "erphost: cause: " << cause << '\n';
    return ReportFailedRun(*host.Guard(), report, cause, std::cerr, run.FrontEnd.ToldRolledBack());
  }
  if (*status == ExitFailed) {
    std::cerr << "erphost: cause: " << cause << '\n';
    return ReportFailedRun(*host.Guard(), report, cause, std::cerr, run.FrontEnd.ToldRolledBack());
  }
  if (last == "263011000") HintWhenNoCompany(host.Session().Database(), options.Db, std::cerr);
  report.SetOutcome(*status == ExitDone ? "done" : "refused", *status);
  return *status;
}

}  // namespace

int RunRepost(const TOptions& options) {
  TRunReport report(options.Report, "repost");
  report.SetTarget(options.Db);
  report.SetRange(options.From, options.To);
  report.SetKinds(options.Kinds);
  const TStopSignals stopSignals;
  return RunReported(report, [&] { return Repost(options, report); });
}
