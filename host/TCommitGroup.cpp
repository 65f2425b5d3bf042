// Grouped commits and the repair that makes a failure in a group look like one at a time.
#include "host/TCommitGroup.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/EDatabaseError.h"

TCommitGroup::TCommitGroup(TDatabase& database, std::function<void(const std::string&)> onWarning,
                           std::chrono::milliseconds maxAge)
    : FDatabase(database), FOnWarning(std::move(onWarning)), FMaxAge(maxAge) {}

size_t TCommitGroup::Kept(size_t handed, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const EDatabaseError& databaseError) {
    // A failure read late belongs to a statement handed over earlier; it and those after it
    // took no effect.
    const size_t behind = static_cast<size_t>(databaseError.Behind());
    if (databaseError.Deferred()) return handed >= behind ? handed - behind : 0;
  } catch (...) {
  }
  return handed;
}

void TCommitGroup::Execute(const std::string& sql) {
  if (FOpen) {
    const auto scaled =
        std::min<std::chrono::steady_clock::duration>(kMaxScaledAge, kCommitsPerAge * FLastCommit);
    if (FStatements.size() >= kMaxStatements ||
        std::chrono::steady_clock::now() - FOpened >=
            std::max<std::chrono::steady_clock::duration>(FMaxAge, scaled)) {
      Commit();
    }
  }
  if (!FOpen) {
    FDatabase.BeginGroup();
    ++FGeneration;
    FOpen = true;
    FOpened = std::chrono::steady_clock::now();
  }
  const size_t handed = FStatements.size();
  try {
    FDatabase.Execute(sql);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    Repair(Kept(handed, error));
    std::rethrow_exception(error);
  }
  FStatements.push_back(sql);
}

template <class TRead>
auto TCommitGroup::ReadInGroup(const TRead& read) -> decltype(read()) {
  try {
    return read();
  } catch (...) {
    if (!FOpen) throw;
    const std::exception_ptr error = std::current_exception();
    // A select's own failure aborts the group's transaction on some backends, and a write's
    // read late fails the select: every write before the failing one is applied again.
    Repair(Kept(FStatements.size(), error));
    std::rethrow_exception(error);
  }
}

std::unique_ptr<TDataSet> TCommitGroup::Open(const std::string& sql) {
  return ReadInGroup([&] { return FDatabase.Open(sql); });
}

std::vector<std::unique_ptr<TDataSet>> TCommitGroup::ReadAhead(
    const std::vector<std::string>& selects) {
  return ReadInGroup([&] { return FDatabase.ReadAhead(selects); });
}

void TCommitGroup::Commit() {
  if (!FOpen) return;
  const auto started = std::chrono::steady_clock::now();
  try {
    FDatabase.CommitGroup();
    FLastCommit = std::chrono::steady_clock::now() - started;
  } catch (...) {
    // A write's failure read with the commit keeps those before it. A commit that fails by
    // itself (a full disk, a lost connection) after every statement succeeded is tried once
    // more, from the start: raised only when that fails too.
    const std::exception_ptr error = std::current_exception();
    const size_t all = FStatements.size();
    const size_t kept = Kept(all, error);
    if (!Repair(kept) || kept < all) std::rethrow_exception(error);
    return;
  }
  FOpen = false;
  FStatements.clear();
}

void TCommitGroup::Rollback() {
  if (!FOpen) return;
  FOpen = false;
  FStatements.clear();
  FDatabase.RollbackGroup();
}

bool TCommitGroup::Repair(size_t kept) {
  std::vector<std::string> statements = std::move(FStatements);
  FStatements.clear();
  FOpen = false;
  try {
    FDatabase.RollbackGroup();
  } catch (const std::exception&) {
    // A transaction the failure ended already, or a lost connection that took it along.
  }
  if (kept == 0) return true;
  try {
    FDatabase.BeginGroup();
    ++FGeneration;
    for (size_t i = 0; i < kept; ++i) FDatabase.Execute(statements[i]);
    FDatabase.Flush();
    FDatabase.CommitGroup();
    return true;
  } catch (const std::exception& error) {
    try {
      FDatabase.RollbackGroup();
    } catch (const std::exception&) {
    }
    if (FOnWarning)
      FOnWarning("the writes before the failure (" + std::to_string(kept) +
                 " statements) could not be applied again and are not kept: " + error.what());
    return false;
  }
}
