// While a re-post command runs: SIGINT, SIGTERM and SIGHUP ask the run to stop before its next
// write instead of killing it between two statements, so that it ends as a failure does, saying
// what it left behind. A second signal of the same kind kills at once, as without the handler.
#pragma once

#include <csignal>
#include <iterator>

class TStopSignals {
 public:
  TStopSignals();
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction FFormer[std::size(kSignals)] = {};
  bool FInstalled[std::size(kSignals)] = {};
};

// The exit status of a run a signal stopped (128 + the signal, as a shell reports it), 0 when
// none did.
int InterruptedStatus();
