// A database that hands every call to another one: the base of the wrappers that change a few
// calls (a guard, a fault or a hook in the tests) and must pass on all the others unchanged.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/db/TDatabase.h"

// Borrows its inner database, which must outlive it. A wrapper that owns its inner database
// and must order its destruction among its own members (TRunGuard: the lock outlives it)
// keeps the pointer itself and borrows it here; the others use TOwningForwardingDatabase.
class TForwardingDatabase : public TDatabase {
 public:
  explicit TForwardingDatabase(TDatabase& inner) : FInner(inner) {}
  TForwardingDatabase(const TForwardingDatabase&) = delete;
  TForwardingDatabase& operator=(const TForwardingDatabase&) = delete;

  void Execute(const std::string& sql) override;
  std::unique_ptr<TDataSet> Open(const std::string& sql) override;
  TDatabaseKind Kind() const override;
  std::string Describe() const override;
  void Flush() override;
  std::vector<std::unique_ptr<TDataSet>> ReadAhead(
      const std::vector<std::string>& selects) override;
  std::unique_ptr<TPendingAnswers> SendAhead(const std::vector<std::string>& selects) override;
  TUncommitted Uncommitted() const override;
  std::unordered_set<std::string> ByteEqualColumns(const std::string& table) override;
  void Begin() override;
  void Commit() override;
  void Rollback() override;
  void BeginGroup() override;
  void CommitGroup() override;
  void RollbackGroup() override;
  void BeginPass(const TPassTables& tables) override;
  void EndPass() override;
  void RollbackPass() override;
  bool InPass() const override;
  bool PassInTransaction() const override;
  TPassRows PassRows() const override;
  void HoldTables(const TPassTables& tables) override;
  std::unique_ptr<TLedgerLock> LedgerLock() override;
  std::unique_ptr<TPrivateCopy> PrivateCopy(const std::string& table,
                                            const std::string& leftOut) override;
  std::string ByteOrder() const override;
  const TBackendDialect& Dialect() const override;

 protected:
  TDatabase& Inner() const { return FInner; }

 private:
  TDatabase& FInner;
};

// Owns its inner database, which goes with it.
class TOwningForwardingDatabase : public TForwardingDatabase {
 public:
  // The base borrows the object, which stays where it is when the pointer moves into FOwned.
  explicit TOwningForwardingDatabase(std::unique_ptr<TDatabase> inner)
      : TForwardingDatabase(*inner), FOwned(std::move(inner)) {}

 private:
  std::unique_ptr<TDatabase> FOwned;
};
