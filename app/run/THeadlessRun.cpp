// Setting up a headless run of the plug-in.
#include "app/run/THeadlessRun.h"

#include <iostream>

#include "app/cli/TOptions.h"
#include "app/report/TRunReport.h"
#include "app/run/TStopSignals.h"
#include "host/SessionInfo.h"
#include "host/THostApplication.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

namespace {

// Starts from the printer's defaults for standard error and overrides three of them. AllOrNothing
// comes from the same option as in WatchSettings, so printer and watcher agree on whether a failed
// run leaves rows behind.
TProgressPrinter::TSettings ProgressSettings(const TOptions& options) {
  TProgressPrinter::TSettings settings = TProgressPrinter::ForStderr();
  settings.Print = !options.Quiet;
  settings.AllOrNothing = options.Atomic;
  // check and repair re-post into a private copy: what a pass deleted and wrote is the copy's.
  settings.Summaries = options.Command != "check" && options.Command != "repair" && !options.Repair;
  return settings;
}

TPassWatcher::TSettings WatchSettings(const TOptions& options) {
  TPassWatcher::TSettings settings;
  settings.AllOrNothing = options.Atomic;
  // Nothing tells what a computing pass deleted, and the copy need not hold those rows.
  settings.CountDeleted = options.Command != "check" && options.Command != "repair";
  return settings;
}

}  // namespace

// Members are built in the order the struct declares them, so Progress can take Printer and Host
// can take FrontEnd. Host's constructor installs the session that the body uses. If the body
// throws, the finished members are still destroyed in reverse.
THeadlessRun::THeadlessRun(const TOptions& options, TRunReport& report,
                           const TRunGuardOptions* guard, TWatch watch, TOpenMode mode)
    : Plugin(options.Plugin.empty() ? TPlugin::DefaultPath() : options.Plugin),
      FrontEnd(std::cerr),
      Printer(std::cerr, ProgressSettings(options)),
      Progress(WatchSettings(options), &Printer),
      Host(options.Db, options.User, FrontEnd, guard, mode) {
  // Without a watcher on the front end, Passes() is still empty when Finish reads it.
  if (watch == TWatch::Always || !options.Quiet || report.Recorded()) {
    FrontEnd.SetProgress(&Progress, &Printer);
  }
  // The guard belongs to the session, so this raw pointer is good only while Host lives.
  if (TRunGuard* runGuard = Host.Guard()) {
    FrontEnd.SetRolledBack([runGuard] { return runGuard->RolledBack(); });
  }
  report.SetDatabase(Host.Session().Database().Describe());
  report.SetUser(Host.Session().GetInfo(kUserNode, kUserKey));
  Host.Session().SetReadCache(options.ReadCache);
  if (!options.TraceSql.empty()) Host.TraceTo(options.TraceSql);
}

TRunLeft THeadlessRun::Finish(TRunReport& report) {
  TRunLeft left;
  // Flushing comes first because a statement that fails this late is logged only now, and
  // LastError below has to see it.
  left.Flushed = Host.FlushSession();
  report.SetPasses(Progress.Passes());
  left.LastMessage = FrontEnd.LastMessageId();
  report.SetMessage(left.LastMessage);
  left.Cause = THostApplication::Instance().LastError();
  left.Interrupted = InterruptedStatus();
  return left;
}
