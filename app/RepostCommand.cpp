// `erphost repost`: the window driven headless over a date range and a choice of kinds.
#include <iostream>

#include "app/Commands.h"
#include "app/FinalMessage.h"
#include "app/GuardedRun.h"
#include "app/RepostWindow.h"
#include "app/TExitStatus.h"
#include "app/THeadlessRun.h"
#include "app/TRunReport.h"
#include "host/THostApplication.h"
#include "host/TfrmRadical.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

namespace {

int Repost(const TOptions& options, TRunReport& report) {
  // Declared before the run that gets its address, so it is destroyed after it.
  const TRunGuardOptions guard = GuardOptions(options, options.From + "-" + options.To);
  THeadlessRun run(options, report, &guard, THeadlessRun::TWatch::WhenShownOrReported);
  THeadlessFrontEnd& frontEnd = run.FrontEnd;
  THostSetup& host = run.Host;
  // Set before StartPlug, since the window is driven from inside that call. The references it
  // captures stay valid because the run ends within this function.
  frontEnd.SetWindowAction([&](TfrmRadical& form) {
    RunRepostWindow(form, options.From, options.To, options.Kinds);
    return 0;
  });

  // When the lock is refused the plug-in is not started, so the report gets the outcome and the
  // refusal but no passes and no message.
  if (std::string refusal; !StartGuardedRun(*host.Guard(), std::cerr, refusal)) {
    report.SetOutcome("busy", ExitBusy, refusal);
    return ExitBusy;
  }
  run.Plugin.StartPlug(0, kProgramId);
  // Flushed before the outcome is judged, so that a statement failing only now still counts.
  const bool flushed = host.FlushSession();

  const std::string last = frontEnd.LastMessageId();
  report.SetPasses(run.Progress.Passes());
  report.SetMessage(last);
  // A failed flush outweighs the final message: even if the job announced success, the run is
  // reported as failed.
  if (!flushed) {
    std::cerr << "erphost: cause: " << THostApplication::Instance().LastError() << '\n';
    ReportRollback(*host.Guard(), std::cerr);
    report.SetOutcome("failed", ExitFailed, THostApplication::Instance().LastError());
    return ExitFailed;
  }
  const std::string& cause = THostApplication::Instance().LastError();
  const std::optional<int> status = StatusOfFinalMessage(last);
  // No status means the last message is not one that ends a run, so success cannot be assumed even
  // when no cause was recorded.
  if (!status) {
    std::cerr << "erphost: the run ended without its final message"
              << (last.empty() ? std::string() : " (last message " + last + ")") << '\n';
    if (!cause.empty()) std::cerr << "erphost: cause: " << cause << '\n';
    ReportRollback(*host.Guard(), std::cerr);
    report.SetOutcome("failed", ExitFailed, cause);
    return ExitFailed;
  }
  if (*status == ExitFailed) {
    std::cerr << "erphost: cause: " << cause << '\n';
    ReportRollback(*host.Guard(), std::cerr);
    report.SetOutcome("failed", ExitFailed, cause);
  } else {
    // ExitFailed is handled above, so a status other than ExitDone is recorded as a refusal, with
    // no cause.
    report.SetOutcome(*status == ExitDone ? "done" : "refused", *status);
  }
  return *status;
}

}  // namespace

int RunRepost(const TOptions& options) {
  TRunReport report(options.Report, "repost");
  // Target, range and kinds are entered before the run starts, so they are in the report even if
  // the lock is refused.
  report.SetTarget(options.Db);
  report.SetRange(options.From, options.To);
  report.SetKinds(options.Kinds);
  return RunReported(report, [&] { return Repost(options, report); });
}
