// A point where a run waits for a test. A test that must act in the middle of a run (stop it,
// kill it, write beside it) holds the run there instead of racing its speed and the machine's
// load. It is off unless the environment names it, which only tests do:
//   VARNEX_TEST_HOLD_AT=N:PREFIX  the run waits before the N-th statement (counted from 1) whose
//                                 text starts with PREFIX, counted over the whole process;
//   VARNEX_TEST_HOLD_GATE=PATH    while it waits, PATH.held exists (it holds the process id),
//                                 and it waits as long as PATH exists.
// The wait also ends when a stop signal is asked for (the statement then raises as usual) or
// after ten minutes, so that a test that died does not leave a run behind for ever.
#pragma once

#include <string>

// Called by the layers every statement of a run passes once: the run guard's writes and the
// session's statements of a run without a guard (a check's).
void HoldForTestsBefore(const std::string& statement);
