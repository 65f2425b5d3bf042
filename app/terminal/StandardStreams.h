// erphost's standard streams made safe to lose.
#pragma once

// Ignores SIGPIPE, so that a reader that went away (`erphost ... 2>&1 | head`) costs the output,
// not the run; and opens /dev/null on a closed standard stream, so that no file the run opens
// (the database, the trace) takes its descriptor and receives the messages.
void GuardStandardStreams();
