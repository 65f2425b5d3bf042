// The run's stop request, kept where a signal handler may write it.
#include "host/RunInterruption.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

// Holds one process-wide signal number, 0 meaning no stop: InterruptRun overwrites it,
// RunInterruption reads it without resetting it, so a request stands until ClearRunInterruption.
std::atomic<int> gSignal{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

}  // namespace

ERunInterrupted::~ERunInterrupted() = default;

void InterruptRun(int signal) noexcept {
  gSignal.store(signal, std::memory_order_relaxed);
}

int RunInterruption() noexcept {
  return gSignal.load(std::memory_order_relaxed);
}

void ClearRunInterruption() noexcept {
  gSignal.store(0, std::memory_order_relaxed);
}

std::string SignalName(int signal) {
  // sigabbrev_np gives "INT" without its prefix, and null for a number it does not know.
  if (const char* abbreviation = sigabbrev_np(signal)) return std::string("SIG") + abbreviation;
  return "signal " + std::to_string(signal);
}
