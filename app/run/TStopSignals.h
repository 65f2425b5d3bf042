// While a re-post command runs: SIGINT, SIGTERM and SIGHUP ask the run to stop before its next
// write instead of killing it between two statements, so that it ends as a failure does, saying
// what it left behind. A second SIGINT or SIGTERM kills at once, as without the handler; SIGHUP
// never does, since a closing terminal sends several (the shell forwards one, the kernel sends its
// own), and the run then finishes its stop with its output to the gone terminal lost (EIO).
#pragma once

#include <csignal>
#include <iterator>

class TStopSignals {
 public:
  // What the line a signal prints says the run does next.
  enum class TStop {
    BeforeTheNextWrite,  // a re-post: the passes commit as they go
    Check,               // a check writes nothing
    BeforeTheCommit,     // a repair writes in one transaction, at its end
  };
  explicit TStopSignals(TStop stop = TStop::BeforeTheNextWrite);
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
