// The PostgreSQL backend: statements run on pooled autocommit connections, selects stream;
// a transaction keeps everything on one connection.
#include "host/db/pg/TPostgresDatabase.h"

#include "host/QuotedStr.h"
#include "host/db/TPrivateCopy.h"
#include "host/db/pg/PgConnInfo.h"
#include "host/db/pg/TPgConnectionPool.h"
#include "host/db/pg/TPgDataSet.h"
#include "host/db/pg/TPgLedgerLock.h"
#include "platform/EDatabaseError.h"

namespace {

// A row's ctid changes when the row is written, so an identity read in a transaction that locked
// the row (LockReadRows) stays true until it ends. The init lock's key's first half is the
// ledger lock's.
// Key sets are matched by the server (its own types and collations, through the casts of
// ColumnTypes), and the rows go to their set by ordinality.
std::string KeySetSelect(const std::vector<std::string>& keyArrays, std::string_view lateral) {
  std::string select = "select k.varnex_set, t.* from unnest(";
  std::string names;
  for (size_t i = 0; i < keyArrays.size(); ++i) {
    if (i != 0) select += ", ";
    select += keyArrays[i];
    select += "::text[]";
    names += "key" + std::to_string(i) + ", ";
  }
  select += ") with ordinality as k(" + names + "varnex_set) cross join lateral (select s.*, ";
  select += "row_number() over () as varnex_row from (";
  select += lateral;
  select += ") s) t order by k.varnex_set, t.varnex_row";
  return select;
}

std::string ColumnTypes(const std::string& quotedTable) {
  return "select lower(a.attname), format('%I.%I', n.nspname, y.typname) from pg_attribute a "
         "join pg_type y on y.oid = a.atttypid join pg_namespace n on n.oid = y.typnamespace "
         "where a.attrelid = to_regclass(" +
         quotedTable + ") and a.attnum > 0 and not a.attisdropped";
}

const TBackendDialect kPostgresDialect{
    "ctid::text",  [](const std::string& quotedId) { return "ctid = " + quotedId + "::tid"; },
    " for update", "select pg_advisory_xact_lock(1246971723, 1229867348)",
    "analyze ",    KeySetSelect,
    ColumnTypes,   true,
};

// Text columns whose collation is deterministic: equal only for the same bytes (char(n) ignoring
// trailing blanks). The database's default collation is always deterministic.
std::string ByteEqualColumnsOf(const std::string& table) {
  return "select lower(a.attname) as COLUMNNAME from pg_attribute a left join pg_collation c on "
         "c.oid = a.attcollation where a.attrelid = to_regclass(" +
         QuotedStr(table) +
         ") and a.attnum > 0 and not a.attisdropped and a.atttypid in "
         "('text'::regtype, 'varchar'::regtype, 'bpchar'::regtype) and (a.attcollation = 0 or "
         "c.collisdeterministic)";
}

// "name" with every double quote inside doubled.
std::string QuotedName(const std::string& name) {
  std::string quoted = "\"";
  for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
}

// The schema the unqualified `table` is found in, before a temporary table hides it.
std::string SchemaOf(const std::string& table) {
  return "select n.nspname as TABLESCHEMA from pg_class c join pg_namespace n on n.oid = "
         "c.relnamespace where c.oid = " +
         QuotedStr(table) + "::regclass";
}

// Data sets of the results read for `selects`, null where none came.
std::vector<std::unique_ptr<TDataSet>> AnswersOf(const std::shared_ptr<TPgConnectionPool>& pool,
                                                 const std::vector<std::string>& selects,
                                                 std::vector<TPgResult> results) {
  std::vector<std::unique_ptr<TDataSet>> answers(selects.size());
  for (size_t i = 0; i < results.size() && i < answers.size(); ++i) {
    if (results[i])
      answers[i] = std::make_unique<TPgDataSet>(pool, selects[i], std::move(results[i]));
  }
  return answers;
}

// Selects on their way on a connection of their own, leased to them until they are read.
class TPgPendingAnswers : public TDatabase::TPendingAnswers {
 public:
  TPgPendingAnswers(std::shared_ptr<TPgConnectionPool> pool, std::shared_ptr<TPgConnection> reader,
                    std::vector<std::string> selects)
      : FPool(std::move(pool)), FReader(std::move(reader)), FSelects(std::move(selects)) {}
  ~TPgPendingAnswers() override {
    if (FReader) FReader->TakeAhead();
  }
  TPgPendingAnswers(const TPgPendingAnswers&) = delete;
  TPgPendingAnswers& operator=(const TPgPendingAnswers&) = delete;

  bool Sent() const override { return FReader != nullptr; }
  std::vector<std::unique_ptr<TDataSet>> Take() override {
    if (!FReader) return {};
    std::vector<TPgResult> results = FReader->TakeAhead();
    FReader.reset();
    return AnswersOf(FPool, FSelects, std::move(results));
  }

 private:
  std::shared_ptr<TPgConnectionPool> FPool;
  std::shared_ptr<TPgConnection> FReader;
  std::vector<std::string> FSelects;
};

class TPostgresDatabase : public TDatabase {
 public:
  explicit TPostgresDatabase(const TServerTarget& target)
      : FPool(std::make_shared<TPgConnectionPool>(target)) {}

  // The result is read with the next statement, or at Flush: a run's writes cost no round
  // trip of their own.
  void Execute(const std::string& sql) override {
    if (FPool->InPass())
      FPool->NoteWriteInPass();
    else
      FPool->NoteStatement(sql, true);
    FPool->Acquire()->Post(sql);
  }
  std::unique_ptr<TDataSet> Open(const std::string& sql) override {
    if (!FPool->InPass()) FPool->NoteStatement(sql, false);
    return std::make_unique<TPgDataSet>(FPool, sql);
  }
  // A round trip per lookup is what a server costs most; a batch of them costs one.
  std::vector<std::unique_ptr<TDataSet>> ReadAhead(
      const std::vector<std::string>& selects) override {
    return AnswersOf(FPool, selects, FPool->ReadAhead(selects));
  }
  std::unique_ptr<TPendingAnswers> SendAhead(const std::vector<std::string>& selects) override {
    if (selects.empty()) return std::make_unique<TPendingAnswers>();
    std::shared_ptr<TPgConnection> reader = FPool->AheadReader();
    // A transaction of the caller's own has no connection apart: nothing is sent, and the
    // caller reads those selects in their turn with ReadAhead, behind the writes on their way.
    if (!reader) return std::make_unique<TPendingAnswers>();
    reader->SendAhead(selects);
    return std::make_unique<TPgPendingAnswers>(FPool, std::move(reader), selects);
  }
  std::unordered_set<std::string> ByteEqualColumns(const std::string& table) override {
    std::unordered_set<std::string> columns;
    for (std::unique_ptr<TDataSet> found = Open(ByteEqualColumnsOf(table)); !found->Eof();
         found->Next())
      columns.insert(found->FieldByName("COLUMNNAME").AsString());
    return columns;
  }
  TDatabaseKind Kind() const override { return TDatabaseKind::Postgresql; }
  std::string Describe() const override { return FPool->Described(); }
  void Flush() override { FPool->Flush(); }
  void Begin() override { FPool->Begin(); }
  void Commit() override { FPool->Commit(); }
  void Rollback() override { FPool->Rollback(); }
  void BeginPass(const TPassTables& tables) override {
    FPool->BeginPass(tables.Read, tables.Written);
  }
  void EndPass() override { FPool->EndPass(); }
  void RollbackPass() override { FPool->RollbackPass(); }
  bool InPass() const override { return FPool->InPass(); }
  bool PassInTransaction() const override { return FPool->PassInTransaction(); }
  void HoldTables(const TPassTables& tables) override {
    FPool->HoldTables(tables.Read, tables.Written);
  }
  void BeginGroup() override {
    if (FPool->InPass()) return FPool->BeginGroupInPass();
    FPool->BeginGroup();
  }
  void CommitGroup() override {
    if (FPool->InPass()) return FPool->CommitGroupInPass();
    FPool->Commit();
  }
  void RollbackGroup() override {
    if (FPool->InPass()) return FPool->RollbackGroupInPass();
    FPool->Rollback();
  }
  std::unique_ptr<TLedgerLock> LedgerLock() override { return MakePgLedgerLock(FPool); }

  // In the transaction every statement and select runs on its one connection, where the
  // temporary table is (selects read through cursors there); the rollback at the drop undoes
  // whatever was done meanwhile.
  std::unique_ptr<TPrivateCopy> PrivateCopy(const std::string& table,
                                            const std::string& leftOut) override {
    // A read of the catalogue, which a connection apart reads alike.
    const std::string original =
        QuotedName(TPgDataSet(FPool, SchemaOf(table)).FieldByName("TABLESCHEMA").AsString()) + "." +
        table;
    // Inside the caller's transaction (a repair's, which applies what it computed in it) the
    // copy goes with that transaction's end, whichever it is, and everything else stays for the
    // caller to end. Not dropped before: a cursor that read it may still be open until then.
    if (FPool->Transaction() != nullptr) {
      // Not a write that a connection apart misses: the copy is of this session only, and bears
      // the name of a table the passes write, which nothing reads apart.
      FPool->Acquire()->Post("create temp table " + table + " on commit drop as " +
                             TPrivateCopy::CopiedRows(table, leftOut));
      return std::make_unique<TPrivateCopy>(original, "pg_temp." + table, [] {});
    }
    // One snapshot for all that is read meanwhile (a check's passes), so nobody else's writes
    // need be held off.
    FPool->BeginSnapshot();
    try {
      // For this transaction only, before the copy is first touched (later its buffers are
      // fixed): room for the copy and its index in memory, where with the default the passes'
      // writes spill it to a file and the drop removes that, and for the comparison's hash.
      Execute(
          "select set_config('temp_buffers', '64MB', true), set_config('work_mem', '16MB', true)");
      Execute("create temp table " + table + " as " + TPrivateCopy::CopiedRows(table, leftOut));
    } catch (...) {
      Rollback();
      throw;
    }
    return std::make_unique<TPrivateCopy>(original, "pg_temp." + table, [this] { Rollback(); });
  }

  // Text sorts by the database's collation otherwise, which need not be the bytes' order.
  std::string ByteOrder() const override { return " collate \"C\""; }
  const TBackendDialect& Dialect() const override { return kPostgresDialect; }

 private:
  // Shared with the open data sets, which may outlive this object.
  std::shared_ptr<TPgConnectionPool> FPool;
};

}  // namespace

std::unique_ptr<TDatabase> OpenPostgresDatabase(const TServerTarget& target) {
  CheckConnectionTarget(target);
  return std::make_unique<TPostgresDatabase>(target);
}
