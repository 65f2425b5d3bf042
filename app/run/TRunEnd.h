// How a run ended, decided in one place from what it left: outcome, exit status, report fields.
#pragma once

#include <ostream>
#include <string>

class TRunReport;

// What a run of the job left behind once StartPlug returned.
struct TRunLeft {
  std::string LastMessage;  // the id of the last message shown; empty when none was
  bool Flushed = true;      // its last statements reached the database
  std::string Cause;        // the host's log of its failure; may be empty even when it failed
  int Interrupted = 0;      // 128 + the signal that asked it to stop; 0 when none did
};

// How a command reads what the run left; each has kept its own rule since it was written.
enum class TRunReading {
  // The final message decides (repost); a failed run that a signal stopped is a stop.
  FinalMessage,
  // As FinalMessage, but a signal decides first (check, repair): a computation it cut short
  // proves nothing, whatever the job said.
  SignalFirst,
  // The host's log decides (launch): an unattended run shows no message anyone reads, and a
  // start-up that ran nothing logged nothing.
  LoggedCause,
};

// NotRun: a launch whose start-up ran nothing, which is no failure but no finished run either.
enum class TRunOutcome { Done, NotRun, Refused, Failed, Interrupted, Busy, Same, Differs };

struct TRunEnd {
  TRunOutcome Outcome = TRunOutcome::Failed;
  int Status = 1;
  std::string Cause;  // kept for a failure, a stop or a refused lock
  // Failed because the run showed no final message, not because it said that it failed.
  bool WithoutFinalMessage = false;

  // A command's own end, for what follows the run (a comparison, an apply, a lock refused).
  static TRunEnd Of(TRunOutcome outcome, std::string cause = {});
  // A stop that a signal asked for, ending with `status` (128 + the signal).
  static TRunEnd Stopped(int status, std::string cause);
  // A failure, or a stop when a signal asked for one (`interrupted`: 128 + the signal, or 0).
  static TRunEnd FailedOrStopped(std::string cause, int interrupted);
  // What the report calls the outcome: "done", "not run", "refused", "failed", ...
  const char* Name() const;
  bool Succeeded() const { return Outcome == TRunOutcome::Done; }
  // Puts the outcome, status and cause into `report`; returns the exit status.
  int Record(TRunReport& report) const;
};

TRunEnd EndOfRun(const TRunLeft& left, TRunReading reading);

// "erphost: the run ended without its final message (last message ID)".
void TellWithoutFinalMessage(std::ostream& err, const std::string& lastMessage);
// "COMMAND stopped by SIGNAL; nothing was changed in the ledger", for a run that changes
// nothing until it is through (check, repair's computation).
void TellStoppedUnchanged(std::ostream& err, const std::string& command);
