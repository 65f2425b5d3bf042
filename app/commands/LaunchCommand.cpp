// `erphost launch`: the plug-in started with launch parameters, as another job of the suite does.
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/Commands.h"
#include "app/cli/EUsageError.h"
#include "app/cli/LaunchDates.h"
#include "app/report/TRunReport.h"
#include "app/run/GuardedRun.h"
#include "app/run/OpenMonths.h"
#include "app/run/THeadlessRun.h"
#include "app/run/TStopSignals.h"
#include "host/LaunchParameters.h"
#include "host/TfrmRadical.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

namespace {

int Launch(const TOptions& given, TRunReport& report) {
  TOptions options = given;
  TRunGuardOptions guard = GuardOptions(options, "");
  // Asked when the lock is taken, once the open months are known.
  guard.Range = [&options] {
    const TLaunchDates dates = LaunchDates(options.Params);
    return dates.From + "-" + dates.To;
  };
  THeadlessRun run(options, report, &guard, THeadlessRun::TWatch::WhenShownOrReported);
  THostSetup& host = run.Host;
  if (const std::optional<int> ended = TakeOpenMonths(run, options, report)) return *ended;
  host.SetLaunchParameters(options.Params);
  // A window that start-up leaves open ran nothing unattended; it is closed at once.
  bool leftOpen = false;
  run.FrontEnd.SetWindowAction([&leftOpen](TfrmRadical& form) {
    leftOpen = true;
    form.Close();
    return 0;
  });

  if (const int refused = StartGuardedRun(*host.Guard(), std::cerr, report)) return refused;
  run.Plugin.StartPlug(0, kProgramId);

  const TRunLeft left = run.Finish(report);
  std::vector<std::string> kinds;
  for (const TPassRecord& pass : run.Progress.Passes()) kinds.push_back(pass.Kind);
  report.SetKinds(kinds);
  // The job reports nothing when a caller started it, so the host's log is the only witness.
  const TRunEnd end = EndOfRun(left, TRunReading::LoggedCause);
  if (end.Outcome == TRunOutcome::Failed || end.Outcome == TRunOutcome::Interrupted) {
    std::cerr << (end.Outcome == TRunOutcome::Interrupted
                      ? "erphost: the run was stopped: "
                      : "erphost: a statement failed during the run: ")
              << end.Cause << '\n';
    TellRolledBack(*host.Guard(), std::cerr, run.FrontEnd.ToldRolledBack());
  } else if (end.Succeeded() && leftOpen) {
    std::cerr << "erphost: start-up ran nothing: only the caller id " << kUnattendedCaller
              << " (--param " << kCallerParameter << "=" << kUnattendedCaller
              << ") runs the re-post unattended\n";
    // Still exit 0, but a scheduler reading the report must not take it for a finished run.
    return TRunEnd::Of(TRunOutcome::NotRun).Record(report);
  } else if (end.Succeeded()) {
    // The job shows no final message to a caller: the host tells the run's end in its place.
    const TLaunchDates dates = LaunchDates(options.Params);
    std::cerr << "launch finished: the unattended run re-posted " << dates.From << " to "
              << dates.To << '\n';
  }
  return end.Record(report);
}

}  // namespace

int RunLaunch(const TOptions& options) {
  if (options.Repair) return RunRepair(options);
  TRunReport report(options.Report, "launch");
  report.SetTarget(options.Db);
  const TStopSignals stopSignals;
  return RunReported(report, [&] {
    TOptions launch = options;
    launch.Params = CheckedDateParameters(options.Params);
    // The range is the caller's; the kinds are those the run ticked, known once it ran.
    const TLaunchDates dates = LaunchDates(launch.Params);
    if (!dates.From.empty() || !dates.To.empty()) report.SetRange(dates.From, dates.To);
    return Launch(launch, report);
  });
}
