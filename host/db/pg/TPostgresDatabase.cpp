// The PostgreSQL backend: statements run on pooled autocommit connections, selects stream;
// a transaction keeps everything on one connection.
#include "host/db/pg/TPostgresDatabase.h"

#include "host/db/pg/PgConnInfo.h"
#include "host/db/pg/TPgConnectionPool.h"
#include "host/db/pg/TPgDataSet.h"
#include "host/db/pg/TPgLedgerLock.h"

namespace {

constexpr const char* kKind = "postgresql";

class TPostgresDatabase : public TDatabase {
 public:
  explicit TPostgresDatabase(const std::string& target)
      : FPool(std::make_shared<TPgConnectionPool>(target)) {}

  // The result is read with the next statement, or at Flush: a run's writes cost no round
  // trip of their own.
  void Execute(const std::string& sql) override { FPool->Acquire()->Post(sql); }
  std::unique_ptr<TDataSet> Open(const std::string& sql) override {
    return std::make_unique<TPgDataSet>(FPool, sql);
  }
  std::string Kind() const override { return kKind; }
  std::string Describe() const override { return FPool->Described(); }
  void Flush() override { FPool->Flush(); }
  void Begin() override { FPool->Begin(); }
  void BeginGroup() override { FPool->BeginGroup(); }
  void Commit() override { FPool->Commit(); }
  void Rollback() override { FPool->Rollback(); }
  std::unique_ptr<TLedgerLock> WritersLock() override { return MakePgLedgerLock(FPool); }

 private:
  // Shared with the open data sets, which may outlive this object.
  std::shared_ptr<TPgConnectionPool> FPool;
};

}  // namespace

std::unique_ptr<TDatabase> OpenPostgresDatabase(const std::string& target) {
  CheckConnectionTarget(target);
  return std::make_unique<TPostgresDatabase>(target);
}
