// erphost's exit statuses; scripts and tests rely on them.
#pragma once

enum TExitStatus : int {
  ExitDone = 0,         // the run finished ("200221002"), or the command did its work
  ExitFailed = 1,       // the run failed ("203021002"), or erphost itself could not go on
  ExitRefused = 2,      // a check of the window refused the run
  ExitDiffers = 3,      // check: a re-post would change the ledger
  ExitUsage = 64,       // a command line erphost cannot use
  ExitReportLost = 74,  // the command did its work, but its --report could not be written
  ExitBusy = 75,        // another re-post holds the ledger's lock; nothing was written
};
