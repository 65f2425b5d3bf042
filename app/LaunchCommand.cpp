// `erphost launch`: the plug-in started with launch parameters, as another job of the suite does.
#include <iostream>

#include "app/Commands.h"
#include "app/TExitStatus.h"
#include "app/THeadlessFrontEnd.h"
#include "app/THostSetup.h"
#include "app/TPlugin.h"
#include "app/TProgressPrinter.h"
#include "app/TRunReport.h"
#include "host/THostApplication.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

namespace {

int Launch(const TOptions& options, TRunReport& report) {
  TPlugin plugin(options.Plugin.empty() ? TPlugin::DefaultPath() : options.Plugin);
  // Without a window action RunWindow closes a window that start-up left open.
  THeadlessFrontEnd frontEnd(std::cerr);
  TProgressPrinter::TSettings settings = TProgressPrinter::ForStderr();
  settings.Print = !options.Quiet;
  settings.AllOrNothing = options.Atomic;
  TProgressPrinter progress(std::cerr, settings);
  if (!options.Quiet || report.Wanted()) frontEnd.SetProgress(&progress);
  THostSetup host(options.Db, options.User, frontEnd);
  report.SetDatabase(host.Session().Database().Describe());
  report.SetUser(host.Session().GetInfo(1, "ID"));
  host.SetLaunchParameters(options.Params);
  if (!options.TraceSql.empty()) host.TraceTo(options.TraceSql);

  plugin.StartPlug(0, kProgramId);

  report.SetPasses(progress.Passes());
  std::vector<std::string> kinds;
  for (const TPassRecord& pass : progress.Passes()) kinds.push_back(pass.Kind);
  report.SetKinds(kinds);
  report.SetMessage(frontEnd.LastMessageId());
  // The job reports nothing when a caller started it, so the host's log is the only witness.
  const std::string& cause = THostApplication::Instance().LastError();
  if (cause.empty()) {
    report.SetOutcome("done", ExitDone);
    return ExitDone;
  }
  std::cerr << "erphost: a statement failed during the run: " << cause << '\n';
  report.SetOutcome("failed", ExitFailed, cause);
  return ExitFailed;
}

}  // namespace

int RunLaunch(const TOptions& options) {
  TRunReport report(options.Report, "launch");
  report.SetTarget(options.Db);
  // The range is the caller's; the kinds are those the run ticked, known once it ran.
  std::string from, to;
  for (const auto& [name, value] : options.Params) {
    if (name == "_ParamValue2") from = value;
    if (name == "_ParamValue3") to = value;
  }
  if (!from.empty() || !to.empty()) report.SetRange(from, to);
  return RunReported(report, [&] { return Launch(options, report); });
}
