// A re-post command's run under the ledger lock and, with --atomic, one transaction.
#pragma once

#include <ostream>
#include <string>

#include "app/cli/TOptions.h"
#include "host/TRunGuard.h"

class TRunReport;

// The guard of a run over `range` (yyyymmdd-yyyymmdd) as the command line asks for it.
TRunGuardOptions GuardOptions(const TOptions& options, std::string range);
// Takes the lock before the plug-in starts, so a refusal comes before any message of the job.
// ExitDone when the run may go on; otherwise ExitBusy, or the status of a signal that ended the
// wait, after printing why to `err` and putting it into `report`.
int StartGuardedRun(TRunGuard& guard, std::ostream& err, TRunReport& report);
// The line saying that a failed run was rolled back and changed nothing, unless the failure's
// message `told` it already.
void TellRolledBack(const TRunGuard& guard, std::ostream& err, bool told);
