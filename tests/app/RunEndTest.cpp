// How each command reads what a run left: the outcome, exit status and cause its report gets.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "app/run/TRunEnd.h"

namespace {

// Checks how EndOfRun turns what a run left behind into an outcome, an exit status and a cause, by
// passing one table of cases through a single loop. Each row pairs the remains of a run with one
// of three readings, and the same remains can end differently under another reading. The remains
// are plain values built in place, so no signal is raised here: a stop is told by its status
// alone.
constexpr int kStopped = 128 + SIGINT;

// The remains "200221002" with kStopped stand here twice: FinalMessage makes them Done with status
// 0, SignalFirst makes them Interrupted with 130. An empty message with no cause fails under
// SignalFirst but is Done under LoggedCause.
TEST(RunEnd, EachReadingDecidesTheOutcomeFromWhatTheRunLeft) {
  const struct {
    // Filled by position: the last message, whether the writes reached the database, the logged
    // cause, and the status a signal calls for, 0 when none came.
    TRunLeft Left;
    TRunReading Reading;
    TRunOutcome Outcome;
    // Follows the outcome: 0 for Done, 1 for Failed, 2 for Refused, and 128 plus the signal's
    // number for Interrupted, so 130 for SIGINT.
    int Status;
    const char* Cause;
    // True where a reading that needs a final message found none or one that ends no run. The
    // LoggedCause rows expect false even when the message is empty.
    bool WithoutFinalMessage;
    const char* Reason;
  } cases[] = {
      {{"200221002", true, "", 0},
       TRunReading::FinalMessage,
       TRunOutcome::Done,
       0,
       "",
       false,
       "the job's done"},
      {{"200221002", true, "kept from before", 0},
       TRunReading::FinalMessage,
       TRunOutcome::Done,
       0,
       "",
       false,
       "a success carries no cause, whatever the log holds"},
      {{"200221002", false, "write lost", 0},
       TRunReading::FinalMessage,
       TRunOutcome::Failed,
       1,
       "write lost",
       false,
       "a write that did not reach the database fails a done run"},
      {{"203021002", true, "", 0},
       TRunReading::FinalMessage,
       TRunOutcome::Failed,
       1,
       "",
       false,
       "the job's failure, even with no cause logged"},
      {{"203021002", true, "stopped", kStopped},
       TRunReading::FinalMessage,
       TRunOutcome::Interrupted,
       kStopped,
       "stopped",
       false,
       "a failure a signal caused is a stop"},
      {{"263011000", true, "", 0},
       TRunReading::FinalMessage,
       TRunOutcome::Refused,
       2,
       "",
       false,
       "the window's refusal"},
      {{"", true, "no user", 0},
       TRunReading::FinalMessage,
       TRunOutcome::Failed,
       1,
       "no user",
       true,
       "no message at all"},
      {{"erphost-busy", true, "", 0},
       TRunReading::FinalMessage,
       TRunOutcome::Failed,
       1,
       "",
       true,
       "a message that ends no run"},
      {{"200221002", true, "", kStopped},
       TRunReading::FinalMessage,
       TRunOutcome::Done,
       0,
       "",
       false,
       "a re-post that finished before the signal was heeded is done"},
      {{"200221002", true, "", kStopped},
       TRunReading::SignalFirst,
       TRunOutcome::Interrupted,
       kStopped,
       "stopped by SIGINT",
       false,
       "a check cut short proves nothing, whatever the job said; a stop has a cause to report"},
      {{"203021002", false, "write lost", 0},
       TRunReading::SignalFirst,
       TRunOutcome::Failed,
       1,
       "write lost",
       false,
       "a check's failure"},
      {{"", true, "", 0},
       TRunReading::SignalFirst,
       TRunOutcome::Failed,
       1,
       "",
       true,
       "a check whose run showed nothing"},
      {{"373011000", true, "", 0},
       TRunReading::SignalFirst,
       TRunOutcome::Refused,
       2,
       "",
       false,
       "a check the window refused"},
      {{"", true, "", 0},
       TRunReading::LoggedCause,
       TRunOutcome::Done,
       0,
       "",
       false,
       "an unattended start-up that ran nothing logged nothing"},
      {{"203031003", true, "", 0},
       TRunReading::LoggedCause,
       TRunOutcome::Refused,
       2,
       "",
       false,
       "an unattended run the window refused"},
      {{"", true, "no such table", 0},
       TRunReading::LoggedCause,
       TRunOutcome::Failed,
       1,
       "no such table",
       false,
       "an unattended run's logged failure"},
      {{"", true, "stopped", kStopped},
       TRunReading::LoggedCause,
       TRunOutcome::Interrupted,
       kStopped,
       "stopped",
       false,
       "an unattended run stopped by a signal"},
  };
  for (const auto& c : cases) {
    // Puts the row's reason into a failure's output, as the checks below look alike for every row.
    SCOPED_TRACE(c.Reason);
    const TRunEnd end = EndOfRun(c.Left, c.Reading);
    EXPECT_EQ(end.Outcome, c.Outcome);
    EXPECT_EQ(end.Status, c.Status);
    EXPECT_EQ(end.Cause, c.Cause);
    EXPECT_EQ(end.WithoutFinalMessage, c.WithoutFinalMessage);
  }
}

}  // namespace
