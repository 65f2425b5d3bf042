// What the benchmarks share: runs in a child process, medians, demo databases, argument lists.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/TMeasurement.h"
#include "host/RunMessages.h"

// Runs `work` in a child process so that its peak resident memory is its own; an error in it
// is printed after `program` and gives a measurement that is not Ok.
TMeasurement InChild(const std::function<TMeasurement()>& work, std::string_view program);
// `program` with `arguments` in a child process, its output appended to `log`: wall time and
// peak memory, Ok when it exits with one of `okStatuses`; a failure is reported after `bench`.
TMeasurement RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& log, std::string_view bench,
                        const std::vector<int>& okStatuses = {0});
// The run of median time; Ok only when every run was, with the highest peak of them all.
TMeasurement Median(std::vector<TMeasurement> runs);
// A new SQLite file `db` (an older one is replaced) with the suite's tables and a demo company
// of `lines` loan-out lines.
void BuildDemo(const std::string& db, int64_t lines);
// BuildDemo in a child process, so that the benchmark's own memory stays clear of it; raises
// std::runtime_error when it fails.
void BuildDemoInChild(const std::string& db, int64_t lines, std::string_view bench);
// A new folder /tmp/`prefix`-XXXXXX; raises std::runtime_error when it cannot be made.
std::string MakeScratchFolder(const std::string& prefix);
// A database of its own on the PostgreSQL server `server`, named `name`, made afresh and dropped
// with this object (a failed drop is printed after `bench`).
class TServerScratchDatabase {
 public:
  TServerScratchDatabase(const std::string& server, const std::string& name,
                         std::string_view bench);
  ~TServerScratchDatabase();
  TServerScratchDatabase(const TServerScratchDatabase&) = delete;
  TServerScratchDatabase& operator=(const TServerScratchDatabase&) = delete;
  const std::string& Target() const { return FTarget; }

 private:
  std::string FServer, FName, FTarget, FBench;
};
// "10000,100000" -> {10000, 100000}.
std::vector<int64_t> ParseCounts(const std::string& list);
