// `erphost launch`: the plug-in started with launch parameters, as another job of the suite does.
#include <iostream>

#include "app/Commands.h"
#include "app/TExitStatus.h"
#include "app/THeadlessFrontEnd.h"
#include "app/THostSetup.h"
#include "app/TPlugin.h"
#include "app/TProgressPrinter.h"
#include "host/THostApplication.h"

int RunLaunch(const TOptions& options) {
  TPlugin plugin(options.Plugin.empty() ? TPlugin::DefaultPath() : options.Plugin);
  // Without a window action RunWindow closes a window that start-up left open.
  THeadlessFrontEnd frontEnd(std::cerr);
  TProgressPrinter progress(std::cerr, TProgressPrinter::ForStderr());
  if (!options.Quiet) frontEnd.SetProgress(&progress);
  THostSetup host(options.Db, options.User, frontEnd);
  host.SetLaunchParameters(options.Params);
  host.Session().SetReadCache(options.ReadCache);
  if (!options.TraceSql.empty()) host.TraceTo(options.TraceSql);

  plugin.StartPlug(0, kProgramId);

  // The job reports nothing when a caller started it, so the host's log is the only witness.
  const std::string& cause = THostApplication::Instance().LastError();
  if (cause.empty()) return ExitDone;
  std::cerr << "erphost: a statement failed during the run: " << cause << '\n';
  return ExitFailed;
}
