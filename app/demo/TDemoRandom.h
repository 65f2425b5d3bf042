// The demo company's random numbers: the same sequence from a seed on every platform.
#pragma once

#include <cstdint>

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
class TDemoRandom {
 public:
  explicit TDemoRandom(uint64_t seed) : FState(seed) {}
  uint64_t Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  bool Percent(int p) { return Below(100) < p; }

 private:
  uint64_t FState;
};
