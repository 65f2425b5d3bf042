// What a run's passes tell as they go, for whoever shows them; the records are the watcher's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/report/TPassRecord.h"

class TPassListener {
 public:
  virtual ~TPassListener() = default;

  virtual void PassStarted(const TPassRecord& pass) = 0;
  // Rows of the running pass: `done` of `total`, `seconds` since its first row; `document` the
  // number of the document at hand, when known.
  virtual void RowsProgress(const TPassRecord& pass, int64_t done, int64_t total, double seconds,
                            const std::optional<std::string>& document) = 0;
  // Once per pass that ran, with its state, rows and time set.
  virtual void PassFinished(const TPassRecord& pass) = 0;
  // After the last pass; `countError` says why the rows a failed pass left could not be counted.
  virtual void RunEnded(const std::vector<TPassRecord>& passes, double runSeconds,
                        const std::string& countError) = 0;
};
