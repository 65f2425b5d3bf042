// The one decision of how a run ended.
#include "app/run/TRunEnd.h"

#include "app/report/TRunReport.h"
#include "app/run/TExitStatus.h"
#include "host/RunInterruption.h"
#include "host/RunMessages.h"

namespace {

// Interrupted gets ExitFailed here only for the moment: Stopped replaces it with the signal's
// status.
int StatusOf(TRunOutcome outcome) {
  switch (outcome) {
    case TRunOutcome::Done:
    case TRunOutcome::NotRun:
    case TRunOutcome::Same:
      return ExitDone;
    case TRunOutcome::Refused:
      return ExitRefused;
    case TRunOutcome::Differs:
      return ExitDiffers;
    case TRunOutcome::Busy:
      return ExitBusy;
    case TRunOutcome::Failed:
    case TRunOutcome::Interrupted:
      break;
  }
  return ExitFailed;
}

}  // namespace

TRunEnd TRunEnd::Of(TRunOutcome outcome, std::string cause) {
  TRunEnd end;
  end.Outcome = outcome;
  end.Status = StatusOf(outcome);
  end.Cause = std::move(cause);
  return end;
}

// Expects 128 plus the signal: status 130 with an empty cause names signal 2.
TRunEnd TRunEnd::Stopped(int status, std::string cause) {
  // A stop always has a cause to tell, the signal at least.
  if (cause.empty()) cause = "stopped by " + SignalName(status - 128);
  TRunEnd end = Of(TRunOutcome::Interrupted, std::move(cause));
  end.Status = status;
  return end;
}

// With `interrupted` 0 this is a plain failure with ExitFailed; with 143 it is a stop whose exit
// status is 143.
TRunEnd TRunEnd::FailedOrStopped(std::string cause, int interrupted) {
  if (interrupted != 0) return Stopped(interrupted, std::move(cause));
  return Of(TRunOutcome::Failed, std::move(cause));
}

const char* TRunEnd::Name() const {
  switch (Outcome) {
    case TRunOutcome::Done:
      return "done";
    case TRunOutcome::NotRun:
      return "not run";
    case TRunOutcome::Refused:
      return "refused";
    case TRunOutcome::Failed:
      return "failed";
    case TRunOutcome::Interrupted:
      return "interrupted";
    case TRunOutcome::Busy:
      return "busy";
    case TRunOutcome::Same:
      return "same";
    case TRunOutcome::Differs:
      return "differs";
  }
  return "failed";
}

int TRunEnd::Record(TRunReport& report) const {
  report.SetOutcome(Name(), Status, Cause);
  return Status;
}

// Turns what the run left into one end, with the order of the tests setting which evidence wins. A
// last message counts as refusal or success only when the flush worked, since statements that
// never reached the database disprove it.
TRunEnd EndOfRun(const TRunLeft& left, TRunReading reading) {
  const TMessageMeaning meaning = MeaningOf(left.LastMessage);
  // Flushed is not tested here: FlushSession logs the error of a failed flush, which arrives as
  // the cause. A signal without a logged cause does not make the run a stop.
  if (reading == TRunReading::LoggedCause) {
    if (!left.Cause.empty()) return TRunEnd::FailedOrStopped(left.Cause, left.Interrupted);
    return TRunEnd::Of(meaning == TMessageMeaning::Refused ? TRunOutcome::Refused
                                                           : TRunOutcome::Done);
  }
  if (reading == TRunReading::SignalFirst && left.Interrupted != 0) {
    return TRunEnd::Stopped(left.Interrupted, left.Cause);
  }
  // A refusal or a success says nothing of the cause: only a failure keeps it.
  if (left.Flushed && meaning == TMessageMeaning::Refused) return TRunEnd::Of(TRunOutcome::Refused);
  if (left.Flushed && meaning == TMessageMeaning::Done) return TRunEnd::Of(TRunOutcome::Done);
  // Under SignalFirst no signal is left at this point, so the end is a plain failure. Under
  // FinalMessage a signal still turns it into a stop.
  TRunEnd end = reading == TRunReading::SignalFirst
                    ? TRunEnd::Of(TRunOutcome::Failed, left.Cause)
                    : TRunEnd::FailedOrStopped(left.Cause, left.Interrupted);
  // Refused and Done have returned above if the flush worked, so this marks a last message that
  // settles nothing, or none at all. After a failed flush it stays false, because the database
  // error explains the end.
  end.WithoutFinalMessage = left.Flushed && meaning != TMessageMeaning::Failed;
  return end;
}

void TellWithoutFinalMessage(std::ostream& err, const std::string& lastMessage) {
  err << "erphost: the run ended without its final message"
      << (lastMessage.empty() ? std::string() : " (last message " + lastMessage + ")") << '\n';
}

// RunInterruption gives the bare signal number, not 128 plus it, so call this only once a signal
// has come.
void TellStoppedUnchanged(std::ostream& err, const std::string& command) {
  err << command << " stopped by " << SignalName(RunInterruption())
      << "; nothing was changed in the ledger\n";
}
