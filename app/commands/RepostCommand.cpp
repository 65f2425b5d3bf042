// `erphost repost`: the window driven headless over a date range and a choice of kinds.
#include <iostream>
#include <optional>

#include "app/cli/Commands.h"
#include "app/cli/InitHint.h"
#include "app/report/TRunReport.h"
#include "app/run/GuardedRun.h"
#include "app/run/OpenMonths.h"
#include "app/run/RepostWindow.h"
#include "app/run/THeadlessRun.h"
#include "app/run/TStopSignals.h"
#include "host/RunMessages.h"
#include "host/TfrmRadical.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

namespace {

// Works on its own copy of the options because the open months may still fill in the range. The
// guard, the run and the window action all refer to that copy, so it is declared before them and
// outlives them.
int Repost(const TOptions& given, TRunReport& report) {
  TOptions options = given;
  TRunGuardOptions guard = GuardOptions(options, "");
  // Asked when the lock is taken, once the open months are known.
  guard.Range = [&options] { return options.From + "-" + options.To; };
  THeadlessRun run(options, report, &guard, THeadlessRun::TWatch::WhenShownOrReported);
  THeadlessFrontEnd& frontEnd = run.FrontEnd;
  THostSetup& host = run.Host;
  // A value here is the exit status of a run that ends early, before the lock is asked for.
  if (const std::optional<int> ended = TakeOpenMonths(run, options, report)) return *ended;
  frontEnd.SetWindowAction([&](TfrmRadical& form) {
    RunRepostWindow(form, options.From, options.To, options.Kinds);
    return 0;
  });

  // Zero means the lock is held; any other value is returned as the exit status and the plug-in
  // never starts.
  if (const int refused = StartGuardedRun(*host.Guard(), std::cerr, report)) return refused;
  run.Plugin.StartPlug(0, kProgramId);

  const TRunLeft left = run.Finish(report);
  const TRunEnd end = EndOfRun(left, TRunReading::FinalMessage);
  if (end.Outcome == TRunOutcome::Refused) {
    if (left.LastMessage == kMsgBeforeClosing) {
      HintWhenNoCompany(host.Session().Database(), options.Db, std::cerr);
    }
  } else if (!end.Succeeded()) {
    if (end.WithoutFinalMessage) TellWithoutFinalMessage(std::cerr, left.LastMessage);
    // The cause line is left out only when both the final message and a cause are missing.
    if (!end.WithoutFinalMessage || !end.Cause.empty()) {
      std::cerr << "erphost: cause: " << end.Cause << '\n';
    }
    TellRolledBack(*host.Guard(), std::cerr, frontEnd.ToldRolledBack());
  }
  return end.Record(report);
}

}  // namespace

int RunRepost(const TOptions& options) {
  TRunReport report(options.Report, "repost");
  report.SetAsked(options);
  // Declared outside the reported call, so it stays in force until the run has ended and its
  // report is handled.
  const TStopSignals stopSignals;
  return RunReported(report, [&] { return Repost(options, report); });
}
