// A re-post command's run under the ledger lock and, with --atomic, one transaction.
#pragma once

#include <ostream>
#include <string>

#include "app/TOptions.h"
#include "host/TRunGuard.h"

// The guard of a run over `range` (yyyymmdd-yyyymmdd) as the command line asks for it.
TRunGuardOptions GuardOptions(const TOptions& options, std::string range);
// Takes the lock before the plug-in starts, so a refusal comes before any message of the job;
// false after printing the refusal to `err` and keeping it in `refusal`.
bool StartGuardedRun(TRunGuard& guard, std::ostream& err, std::string& refusal);
// The line that follows a failure when the run was rolled back.
void ReportRollback(const TRunGuard& guard, std::ostream& err);
