// erphost's exit statuses; scripts and tests rely on them.
#pragma once

enum TExitStatus : int {
  ExitDone = 0,     // the run finished ("200221002"), or the command did its work
  ExitFailed = 1,   // the run failed ("203021002"), or erphost itself could not go on
  ExitRefused = 2,  // a check of the window refused the run
  ExitUsage = 64,   // a command line erphost cannot use
  ExitBusy = 75,    // another re-post held the ledger's lock for all of --wait; nothing written
};
