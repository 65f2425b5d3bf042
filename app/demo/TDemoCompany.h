// A realistic, deterministic demo company: parameters, masters, costs, loan-out documents.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/demo/TDemoSummary.h"

class TDatabase;

class TDemoCompany {
 public:
  // The two open months after the closing month: the range a demo re-post covers.
  static constexpr const char* kFrom = "20261101";
  static constexpr const char* kTo = "20261231";
  static constexpr uint64_t kSeed = 20261101;

  // Called at each part of the company and every thousand rows: the part, the rows so far.
  using TProgress = std::function<void(const std::string& part, int64_t rows)>;

  // `lines`: loan-out lines dated in the open months (returns and sales follow from them).
  explicit TDemoCompany(int64_t lines, uint64_t seed = kSeed);

  // Writes everything in one transaction into a database that has the suite's tables and no
  // documents yet (raises std::runtime_error otherwise); rolls back on any error.
  TDemoSummary Write(TDatabase& database, const TProgress& progress = {}) const;

 private:
  int64_t FLines;
  uint64_t FSeed;
};
