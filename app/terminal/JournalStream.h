// erphost's standard error as the journal reads it: when systemd connects stderr to the journal,
// each line starts with its priority (sd-daemon's "<3>" error, "<4>" warning, "<6>" info), so
// that `journalctl -p err` shows the errors. Every line erphost writes to stderr goes through
// std::cerr, so this is the one place its priority is decided; only a stop signal's line, which
// its handler writes itself, starts with "<4>" there (app/run/TStopSignals).
#pragma once

#include <string_view>

// Whether stderr is the journal's stream: JOURNAL_STREAM names its device and inode.
bool StderrIsTheJournal();
// The priority of one line erphost writes to stderr, `previous` that of the line before it:
// "erphost: warning: ..." 4; any other "erphost: ..." (erphost's errors, the cause of a failure,
// a hint after one) 3; a job's message "[ID] ..." 3 when it ends or refuses a run in failure, 6
// otherwise; a line that continues the one before (indented, or "usage: ...") the previous
// line's; everything else, progress and summaries, 6.
int LinePriority(std::string_view line, int previous);
// Puts a filter on std::cerr that starts each line with its priority, when stderr is the
// journal; called once, before anything is written.
void TellPrioritiesToTheJournal();
