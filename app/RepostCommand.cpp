// `erphost repost`: the window driven headless over a date range and a choice of kinds.
#include <iostream>
#include <map>

#include "app/Commands.h"
#include "app/GuardedRun.h"
#include "app/RepostWindow.h"
#include "app/TExitStatus.h"
#include "app/THeadlessFrontEnd.h"
#include "app/THostSetup.h"
#include "app/TPlugin.h"
#include "app/TProgressPrinter.h"
#include "host/THostApplication.h"
#include "host/TfrmRadical.h"

namespace {

// The message a run ends with decides the exit status.
const std::map<std::string, int>& StatusByMessage() {
  static const std::map<std::string, int> statuses{
      {"200221002", ExitDone},    {"203021002", ExitFailed},  {"203031003", ExitRefused},
      {"263011000", ExitRefused}, {"373011000", ExitRefused},
  };
  return statuses;
}

}  // namespace

int RunRepost(const TOptions& options) {
  TPlugin plugin(options.Plugin.empty() ? TPlugin::DefaultPath() : options.Plugin);
  THeadlessFrontEnd frontEnd(std::cerr);
  TProgressPrinter::TSettings progressSettings = TProgressPrinter::ForStderr();
  progressSettings.AllOrNothing = options.Atomic;
  TProgressPrinter progress(std::cerr, progressSettings);
  if (!options.Quiet) frontEnd.SetProgress(&progress);
  const TRunGuardOptions guard = GuardOptions(options, options.From + "-" + options.To);
  THostSetup host(options.Db, options.User, frontEnd, &guard);
  host.Session().SetReadCache(options.ReadCache);
  if (!options.TraceSql.empty()) host.TraceTo(options.TraceSql);
  frontEnd.SetWindowAction([&](TfrmRadical& form) {
    RunRepostWindow(form, options.From, options.To, options.Kinds);
    return 0;
  });

  if (!StartGuardedRun(*host.Guard(), std::cerr)) return ExitBusy;
  plugin.StartPlug(0, kProgramId);
  if (!host.FlushSession()) {
    std::cerr << "erphost: cause: " << THostApplication::Instance().LastError() << '\n';
    ReportRollback(*host.Guard(), std::cerr);
    return ExitFailed;
  }

  const std::string last = frontEnd.LastMessageId();
  const auto status = StatusByMessage().find(last);
  if (status == StatusByMessage().end()) {
    std::cerr << "erphost: the run ended without its final message"
              << (last.empty() ? std::string() : " (last message " + last + ")") << '\n';
    if (const std::string& cause = THostApplication::Instance().LastError(); !cause.empty()) {
      std::cerr << "erphost: cause: " << cause << '\n';
    }
    ReportRollback(*host.Guard(), std::cerr);
    return ExitFailed;
  }
  if (status->second == ExitFailed) {
    std::cerr << "erphost: cause: " << THostApplication::Instance().LastError() << '\n';
    ReportRollback(*host.Guard(), std::cerr);
  }
  return status->second;
}
