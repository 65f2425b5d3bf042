// The tests' hold point: read from the environment once, counted per process.
#include "host/TestHoldPoint.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include "host/RunInterruption.h"

namespace {

// Parks the process just before one chosen statement: the settings are parsed on the first call
// and kept, matching statements are counted, and at the chosen count a marker file appears and the
// calling thread polls until it is released.
struct THoldPoint {
  bool On = false;
  long At = 0;
  std::string Prefix;
  std::string Gate;
  long Seen = 0;
};

// "3:insert into" gives At 3 and Prefix "insert into". Only the first colon splits, so a prefix
// may hold colons itself. A count that does not parse becomes 0 and leaves the point off.
THoldPoint ReadHoldPoint() {
  THoldPoint point;
  const char* at = std::getenv("VARNEX_TEST_HOLD_AT");
  const char* gate = std::getenv("VARNEX_TEST_HOLD_GATE");
  if (at == nullptr || gate == nullptr || *gate == '\0') return point;
  const std::string_view text(at);
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return point;
  point.At = std::strtol(std::string(text.substr(0, colon)).c_str(), nullptr, 10);
  point.Prefix = std::string(text.substr(colon + 1));
  point.Gate = gate;
  point.On = point.At > 0;
  return point;
}

}  // namespace

void HoldForTestsBefore(const std::string& statement) {
  static THoldPoint point = ReadHoldPoint();
  // An empty prefix matches every statement.
  if (!point.On || statement.compare(0, point.Prefix.size(), point.Prefix) != 0) return;
  // Equality, so the process is held once: with At 2, the third match passes straight through.
  if (++point.Seen != point.At) return;
  namespace fs = std::filesystem;
  const fs::path held = point.Gate + ".held";
  {
    // Written whole under another name first: the test reads a complete pid once it sees it.
    const fs::path writing = point.Gate + ".writing";
    std::ofstream(writing) << getpid() << '\n';
    std::error_code ignored;
    fs::rename(writing, held, ignored);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  std::error_code error;
  // A gate that cannot be checked counts as gone and ends the wait.
  while (fs::exists(point.Gate, error) && RunInterruption() == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
