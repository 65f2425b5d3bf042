// The writes of a run that is not all-or-nothing, committed in small groups, so that a failure
// leaves the database exactly as running and committing one statement at a time would have.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/db/TDatabase.h"

// Invariants: while a group is open, every statement in FStatements has been handed to the
// database inside that group's transaction and none of them is committed; the database holds,
// outside the group, exactly what the statements before it left. After any failure the group
// is closed and what the database holds is what the statements before the failing one leave,
// committed (or, when even applying them again fails, what the statements before the group
// left: as if the run had been stopped a little earlier). Inside a pass (TDatabase::BeginPass)
// a group is a savepoint and "committed" means kept in the pass's transaction, which holds
// other writers off: statements applied again there meet nothing another session wrote.
class TCommitGroup {
 public:
  // A group ends after this many statements, or before a write once it is `maxAge` old, or
  // older than kCommitsPerAge times the last commit took (so commits keep to a small share of
  // a run over a slow link or on a disk that syncs), up to kMaxScaledAge.
  static constexpr size_t kMaxStatements = 1000;
  static constexpr std::chrono::milliseconds kMaxAge{5};
  static constexpr int kCommitsPerAge = 20;
  static constexpr std::chrono::milliseconds kMaxScaledAge{250};

  // `onWarning` hears what went wrong while the database was repaired after a failure.
  TCommitGroup(TDatabase& database, std::function<void(const std::string&)> onWarning,
               std::chrono::milliseconds maxAge = kMaxAge);

  // A write in the open group (opening one, or ending a full or old one first). A failure,
  // this statement's or one read late of an earlier one, is raised as the database gave it,
  // after the statements before the failing one are committed.
  void Execute(const std::string& sql);
  // A select within the open group, which it sees; failures as for Execute.
  std::unique_ptr<TDataSet> Open(const std::string& sql);
  // Selects read ahead within the open group (TDatabase::ReadAhead); failures as for Open.
  std::vector<std::unique_ptr<TDataSet>> ReadAhead(const std::vector<std::string>& selects);
  // Waits for every statement on its way, then commits the group; failures as for Execute.
  void Commit();
  // Drops the open group: nothing of it is kept (the run may no longer own the ledger).
  void Rollback();
  bool IsOpen() const { return FOpen; }
  // The writes of the open group, none of them committed yet (empty while none is open), and a
  // number that changes whenever a group opens.
  const std::vector<std::string>& Uncommitted() const { return FStatements; }
  uint64_t Generation() const { return FGeneration; }

 private:
  // Runs a read within the open group; a failure is raised after the repair.
  template <class TRead>
  auto ReadInGroup(const TRead& read) -> decltype(read());
  // Keeps the first `kept` statements of the group, committed, and closes it; false when they
  // could not be applied again (the database then holds what it held before the group).
  bool Repair(size_t kept);
  // The number of statements that took effect when `error` was raised by a call made after
  // the first `handed` statements of the group.
  static size_t Kept(size_t handed, const std::exception_ptr& error);

  TDatabase& FDatabase;
  std::function<void(const std::string&)> FOnWarning;
  std::chrono::milliseconds FMaxAge;
  bool FOpen = false;
  std::chrono::steady_clock::time_point FOpened;
  std::chrono::steady_clock::duration FLastCommit{0};
  std::vector<std::string> FStatements;
  uint64_t FGeneration = 0;
};
