// Signals that stop a run at its next statement.
#include "app/run/TStopSignals.h"

#include <unistd.h>

#include "app/terminal/JournalStream.h"
#include "host/RunInterruption.h"

namespace {

struct TStopTexts {
  const char* Signal;
  size_t SignalLength;
  const char* HangUp;
  size_t HangUpLength;
};

template <size_t N, size_t M>
constexpr TStopTexts Texts(const char (&signal)[N], const char (&hangUp)[M]) {
  return {signal, N - 1, hangUp, M - 1};
}

constexpr TStopTexts kStopTexts[] = {
    Texts("\nerphost: stopping before the next write (the same signal again stops at once)\n",
          "\nerphost: hang-up: stopping before the next write\n"),
    Texts("\nerphost: stopping the check, which writes nothing (the same signal again stops at "
          "once)\n",
          "\nerphost: hang-up: stopping the check, which writes nothing\n"),
    Texts("\nerphost: stopping before the repair commits (the same signal again stops at once)\n",
          "\nerphost: hang-up: stopping before the repair commits\n"),
};

// Chosen before the handlers are installed; the handler only reads them.
volatile sig_atomic_t gStop = 0;
volatile sig_atomic_t gToJournal = 0;

void AskToStop(int signal) {
  // The first signal names the stop; a hang-up's repetitions say nothing more.
  if (RunInterruption() != 0 && signal == SIGHUP) return;
  if (RunInterruption() == 0) InterruptRun(signal);
  // Only async-signal-safe calls here; the run's summary says the rest.
  const TStopTexts& texts = kStopTexts[gStop];
  const char* text = signal == SIGHUP ? texts.HangUp : texts.Signal;
  size_t length = signal == SIGHUP ? texts.HangUpLength : texts.SignalLength;
  // The journal has no status line to end first; it reads the priority at the line's start.
  if (gToJournal != 0) {
    ++text;
    --length;
    [[maybe_unused]] const ssize_t prefix = write(STDERR_FILENO, "<4>", 3);
  }
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, length);
}

}  // namespace

TStopSignals::TStopSignals(TStop stop) {
  ClearRunInterruption();
  gStop = static_cast<sig_atomic_t>(stop);
  gToJournal = StderrIsTheJournal() ? 1 : 0;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction former {};
    sigaction(kSignals[i], nullptr, &former);
    // A signal the caller chose to ignore (nohup, a shell's background job) stays ignored.
    if (former.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = AskToStop;
    sigemptyset(&action.sa_mask);
    // Restart interrupted reads and writes; a second SIGINT or SIGTERM kills as it would have.
    action.sa_flags = SA_RESTART | (kSignals[i] == SIGHUP ? 0 : SA_RESETHAND);
    FInstalled[i] = sigaction(kSignals[i], &action, &FFormer[i]) == 0;
  }
}

TStopSignals::~TStopSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (FInstalled[i]) sigaction(kSignals[i], &FFormer[i], nullptr);
  }
}

int InterruptedStatus() {
  const int signal = RunInterruption();
  return signal == 0 ? 0 : 128 + signal;
}
