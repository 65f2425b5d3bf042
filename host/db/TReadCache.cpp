// Keeping, finding and dropping a run's select answers.
#include "host/db/TReadCache.h"

#include <algorithm>

#include "host/db/TKeptDataSet.h"

namespace {

// Views, triggers, rules and cascading keys let a write change, or a select read, tables that
// the statement does not name; with any of them nothing is kept.
constexpr const char* kSqliteIndirection =
    "select count(*) from sqlite_master where type in ('view', 'trigger') or "
    "(type = 'table' and lower(sql) like '%references%')";
constexpr const char* kPostgresIndirection =
    "select (select count(*) from pg_views where schemaname not in ('pg_catalog', "
    "'information_schema')) + (select count(*) from pg_matviews) + "
    "(select count(*) from pg_trigger where not tgisinternal) + "
    "(select count(*) from pg_rules where schemaname not in ('pg_catalog', "
    "'information_schema')) + (select count(*) from pg_constraint where contype = 'f' and "
    "(confdeltype not in ('a', 'r') or confupdtype not in ('a', 'r'))) as n";

// Bookkeeping of a kept text, beyond its characters.
constexpr size_t kCellOverhead = sizeof(std::string) + 1;
// List and index nodes, the shared rows' block, the vectors' own parts.
constexpr size_t kResultOverhead = 384;

bool Names(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool TReadCache::MayKeep(const TStatementAccess& access) {
  if (access.Kind != TStatementAccess::Read || FStopped) return false;
  for (const std::string& name : access.Names)
    if (FWritten.contains(name)) return false;
  return SchemaKeepsWritesInTheirTable();
}

bool TReadCache::SchemaKeepsWritesInTheirTable() {
  if (FSchema == TSchema::Unchecked) {
    const std::string kind = FDatabase.Kind();
    const char* check = kind == "sqlite"       ? kSqliteIndirection
                        : kind == "postgresql" ? kPostgresIndirection
                                               : nullptr;
    FSchema = TSchema::Unsafe;
    if (check != nullptr) {
      std::unique_ptr<TDataSet> found = FDatabase.Open(check);
      if (!found->Eof() && TField(*found, 0).AsInteger() == 0) FSchema = TSchema::Safe;
    }
  }
  return FSchema == TSchema::Safe;
}

std::unique_ptr<TDataSet> TReadCache::Find(const std::string& sql) {
  const auto found = FIndex.find(sql);
  if (found == FIndex.end()) return nullptr;
  FResults.splice(FResults.begin(), FResults, found->second);
  return std::make_unique<TKeptDataSet>(sql, found->second->Rows);
}

std::unique_ptr<TDataSet> TReadCache::Keep(const std::string& sql, const TStatementAccess& access,
                                           std::unique_ptr<TDataSet> live) {
  auto rows = std::make_shared<TKeptRows>();
  const int columns = live->FieldCount();
  // The text is kept twice (list and index), and so are the names it depends on.
  rows->Bytes = kResultOverhead + 2 * sql.size();
  for (const std::string& name : access.Names) rows->Bytes += kCellOverhead + name.size();
  for (int i = 0; i < columns; ++i) {
    rows->Names.push_back(live->FieldName(i));
    rows->Bytes += kCellOverhead + rows->Names.back().size();
  }
  while (!live->Eof()) {
    for (int i = 0; i < columns; ++i) {
      const TField field(*live, i);
      const bool null = field.IsNull();
      rows->Cells.push_back(null ? std::string() : field.AsString());
      rows->Nulls.push_back(null);
      rows->Bytes += kCellOverhead + rows->Cells.back().size();
    }
    live->Next();
    // Too large to keep: the kept part is read first, then the live data set goes on.
    if (rows->Bytes > kMaxResultBytes && !live->Eof()) {
      return std::make_unique<TKeptDataSet>(sql, std::move(rows), std::move(live));
    }
  }
  live.reset();
  if (columns == 0 || rows->Bytes > kMaxResultBytes) {
    return std::make_unique<TKeptDataSet>(sql, std::move(rows));
  }
  if (const auto old = FIndex.find(sql); old != FIndex.end()) Drop(old->second);
  FResults.push_front({sql, rows, access.Names});
  FIndex.emplace(sql, FResults.begin());
  FBytes += rows->Bytes;
  while (FIndex.size() > kMaxResults || FBytes > kMaxBytes) Drop(std::prev(FResults.end()));
  return std::make_unique<TKeptDataSet>(sql, std::move(rows));
}

void TReadCache::BeforeStatement(const TStatementAccess& access) {
  if (access.Kind == TStatementAccess::Read) return;
  if (access.Kind == TStatementAccess::Unknown) {
    Clear();
    FStopped = true;
    return;
  }
  // A table once written holds nothing kept: the first write is the only one with work to do.
  if (!FWritten.insert(access.Written).second) return;
  for (auto result = FResults.begin(); result != FResults.end();) {
    const auto next = std::next(result);
    if (Names(result->Names, access.Written)) Drop(result);
    result = next;
  }
}

void TReadCache::Clear() {
  FResults.clear();
  FIndex.clear();
  FBytes = 0;
  FWritten.clear();
  FStopped = false;
  FSchema = TSchema::Unchecked;
}

void TReadCache::Drop(std::list<TResult>::iterator result) {
  FBytes -= result->Rows->Bytes;
  FIndex.erase(result->Sql);
  FResults.erase(result);
}
