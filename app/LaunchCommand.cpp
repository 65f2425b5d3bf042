// `erphost launch`: the plug-in started with launch parameters, as another job of the suite does.
#include <iostream>

#include "app/Commands.h"
#include "app/GuardedRun.h"
#include "app/TExitStatus.h"
#include "app/THeadlessFrontEnd.h"
#include "app/THostSetup.h"
#include "app/TPlugin.h"
#include "app/TProgressPrinter.h"
#include "host/THostApplication.h"

namespace {

// The range an unattended run re-posts, as the caller passes it.
std::string LaunchRange(const TOptions& options) {
  std::string from, to;
  for (const auto& [name, value] : options.Params) {
    if (name == "_ParamValue2") from = value;
    if (name == "_ParamValue3") to = value;
  }
  return from + "-" + to;
}

}  // namespace

int RunLaunch(const TOptions& options) {
  TPlugin plugin(options.Plugin.empty() ? TPlugin::DefaultPath() : options.Plugin);
  // Without a window action RunWindow closes a window that start-up left open.
  THeadlessFrontEnd frontEnd(std::cerr);
  TProgressPrinter::TSettings progressSettings = TProgressPrinter::ForStderr();
  progressSettings.AllOrNothing = options.Atomic;
  TProgressPrinter progress(std::cerr, progressSettings);
  if (!options.Quiet) frontEnd.SetProgress(&progress);
  const TRunGuardOptions guard = GuardOptions(options, LaunchRange(options));
  THostSetup host(options.Db, options.User, frontEnd, &guard);
  host.SetLaunchParameters(options.Params);
  if (!options.TraceSql.empty()) host.TraceTo(options.TraceSql);

  if (!StartGuardedRun(*host.Guard(), std::cerr)) return ExitBusy;
  plugin.StartPlug(0, kProgramId);

  // The job reports nothing when a caller started it, so the host's log is the only witness.
  const std::string& cause = THostApplication::Instance().LastError();
  if (cause.empty()) return ExitDone;
  std::cerr << "erphost: a statement failed during the run: " << cause << '\n';
  ReportRollback(*host.Guard(), std::cerr);
  return ExitFailed;
}
