// `erphost launch`: the plug-in started with launch parameters, as another job of the suite does.
#include <iostream>
#include <set>

#include "app/cli/Commands.h"
#include "app/cli/EUsageError.h"
#include "app/run/GuardedRun.h"
#include "app/run/TExitStatus.h"
#include "app/run/THeadlessRun.h"
#include "app/report/TRunReport.h"
#include "app/run/TStopSignals.h"
#include "host/DateDisplay.h"
#include "host/THostApplication.h"
#include "host/TfrmRadical.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

namespace {

// The launch parameters that carry the unattended run's dates.
constexpr const char* kDateParameters[] = {"_ParamValue2", "_ParamValue3"};

// The window's checks that refuse a run before anything is written.
const std::set<std::string> kRefusals{"203031003", "263011000", "373011000"};

// A date the window would only empty, refused here as repost refuses --from; an empty one is
// handed on, and the window's own check refuses it.
void CheckDateParameters(const std::vector<std::pair<std::string, std::string>>& params) {
  std::string from, to;
  for (const auto& [name, value] : params) {
    for (const char* dateParameter : kDateParameters) {
      if (name == dateParameter && !value.empty() && !IsCalendarDay(value)) {
        throw EUsageError("--param " + name + " '" + value + "' is not a date yyyymmdd");
      }
    }
    if (name == kDateParameters[0]) from = value;
    if (name == kDateParameters[1]) to = value;
  }
  // Reversed dates would run every pass over nothing and report success; yyyymmdd compares as
  // text in date order.
  if (!from.empty() && !to.empty() && from > to) {
    throw EUsageError("--param " + std::string(kDateParameters[0]) + " " + from + " is after " +
                      kDateParameters[1] + " " + to);
  }
}

// The range an unattended run re-posts, as the caller passes it.
std::string LaunchRange(const TOptions& options) {
  std::string from, to;
  for (const auto& [name, value] : options.Params) {
    if (name == "_ParamValue2") from = value;
    if (name == "_ParamValue3") to = value;
  }
  return from + "-" + to;
}

int Launch(const TOptions& options, TRunReport& report) {
  const TRunGuardOptions guard = GuardOptions(options, LaunchRange(options));
  THeadlessRun run(options, report, &guard, THeadlessRun::TWatch::WhenShownOrReported);
  THostSetup& host = run.Host;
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
  host.FlushSession();

  report.SetPasses(run.Progress.Passes());
  std::vector<std::string> kinds;
  for (const TPassRecord& pass : run.Progress.Passes()) kinds.push_back(pass.Kind);
  report.SetKinds(kinds);
  report.SetMessage(run.FrontEnd.LastMessageId());
  // The job reports nothing when a caller started it, so the host's log is the only witness.
  if (const std::string& cause = THostApplication::Instance().LastError(); !cause.empty()) {
    std::cerr << (InterruptedStatus() ? "erphost: the run was stopped: "
                                      : "erphost: a statement failed during the run: ")
              << cause << '\n';
    return ReportFailedRun(*host.Guard(), report, cause, std::cerr, run.FrontEnd.ToldRolledBack());
  }
  if (kRefusals.contains(run.FrontEnd.LastMessageId())) {
    report.SetOutcome("refused", ExitRefused);
    return ExitRefused;
  }
  if (leftOpen) {
    std::cerr << "erphost: start-up ran nothing: only the caller id QZLUB04 "
                 "(--param _ParamValue1=QZLUB04) runs the re-post unattended\n";
  }
  report.SetOutcome("done", ExitDone);
  return ExitDone;
}

}  // namespace

int RunLaunch(const TOptions& options) {
  TRunReport report(options.Report, "launch");
  report.SetTarget(options.Db);
  // The range is the caller's; the kinds are those the run ticked, known once it ran.
  std::string from, to;
  for (const auto& [name, value] : options.Params) {
    if (name == kDateParameters[0]) from = value;
    if (name == kDateParameters[1]) to = value;
  }
  if (!from.empty() || !to.empty()) report.SetRange(from, to);
  const TStopSignals stopSignals;
  return RunReported(report, [&] {
    CheckDateParameters(options.Params);
    return Launch(options, report);
  });
}
