// Selects read on a session of their own, in a thread, while the writer's session goes on: the
// server's work on them overlaps the run's own.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "host/db/ServerTarget.h"
#include "platform/TDataSet.h"

class TOdbcConnection;

// States: idle, or reading (Send started the thread; only it touches the session until Take).
// Invariants: at most one reading at a time; a session that failed to open is not tried again,
// and one lost is opened anew at the next Send. The selects see only what is committed.
class TOdbcAheadReader {
 public:
  explicit TOdbcAheadReader(TServerTarget target) : FTarget(std::move(target)) {}
  ~TOdbcAheadReader();
  TOdbcAheadReader(const TOdbcAheadReader&) = delete;
  TOdbcAheadReader& operator=(const TOdbcAheadReader&) = delete;

  // False where nothing was started: still reading, or no session to read on.
  bool Send(std::vector<std::string> selects);
  // Element i is the i-th select's whole result, null where it failed or was not run (a failure
  // stops the reading). Raises nothing; empty when idle.
  std::vector<std::unique_ptr<TDataSet>> Take();

 private:
  std::vector<std::unique_ptr<TDataSet>> Read(const std::vector<std::string>& selects);

  TServerTarget FTarget;
  std::shared_ptr<TOdbcConnection> FSession;
  bool FRefused = false;
  std::future<std::vector<std::unique_ptr<TDataSet>>> FReading;
};
