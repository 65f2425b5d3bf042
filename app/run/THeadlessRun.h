// One run of the plug-in without a window as the commands set it up: the plug-in, the front end
// on standard error with its progress, the host on the database.
#pragma once

#include "app/run/THeadlessFrontEnd.h"
#include "app/run/THostSetup.h"
#include "app/run/TPassWatcher.h"
#include "app/run/TPlugin.h"
#include "app/run/TRunEnd.h"
#include "app/terminal/TProgressPrinter.h"

struct TOptions;
class TRunReport;

struct THeadlessRun {
  enum class TWatch {
    // The passes are watched when they are shown or go into a report.
    WhenShownOrReported,
    // Always: the command reads the passes afterwards.
    Always,
  };

  // Loads the plug-in, opens the database (with `guard` under the ledger's lock), applies the
  // read cache and trace options and tells `report` the database and user.
  THeadlessRun(const TOptions& options, TRunReport& report, const TRunGuardOptions* guard,
               TWatch watch, TOpenMode mode = TOpenMode::MustExist);

  // Where the run ends, once StartPlug returned: waits for its last statements, puts its passes
  // and last message into `report` and returns what it left.
  TRunLeft Finish(TRunReport& report);

  // In this order, so that the database closes before the plug-in is unloaded.
  TPlugin Plugin;
  THeadlessFrontEnd FrontEnd;
  TProgressPrinter Printer;
  TPassWatcher Progress;  // tells Printer
  THostSetup Host;
};
