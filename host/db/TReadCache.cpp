// Keeping, finding and dropping a run's select answers.
#include "host/db/TReadCache.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "host/db/TKeptDataSet.h"
#include "host/db/TSqlScanner.h"
#include "platform/TextCase.h"

namespace {

// Views, triggers, rules and cascading keys let a write change, or a select read, tables that
// the statement does not name. Each such object marks the tables it involves; a run that reads
// or writes one of them keeps nothing from then on, while objects over other tables cost
// nothing. SQLite: a trigger's table; a view's name and every name in its text; a table with a
// foreign key and every name in its text.
constexpr const char* kSqliteIndirection =
    "select type, lower(tbl_name), sql from sqlite_master where type in ('view', 'trigger') or "
    "(type = 'table' and lower(sql) like '%references%')";
// The words of those texts that name a table or view (not keywords or columns).
constexpr const char* kSqliteRelations =
    "select lower(name) from sqlite_master where type in ('table', 'view')";
// PostgreSQL: the relation a rewrite rule is on (a view's own rule, or a rule of a table) and
// every relation the rule depends on; a trigger's table; both tables of a cascading key; every
// table of an inheritance or partition tree (a write of one is a write of the others' rows).
constexpr const char* kPostgresIndirection =
    "select distinct 'table', lower(c.relname), null from pg_class c join ("
    "select r.ev_class as oid from pg_rewrite r union "
    "select inhrelid from pg_inherits union select inhparent from pg_inherits union "
    "select d.refobjid from pg_depend d join pg_rewrite r on d.classid = 'pg_rewrite'::regclass "
    "and d.objid = r.oid where d.refclassid = 'pg_class'::regclass union "
    "select tgrelid from pg_trigger where not tgisinternal union "
    "select conrelid from pg_constraint where contype = 'f' and (confdeltype not in ('a', 'r') "
    "or confupdtype not in ('a', 'r')) union "
    "select confrelid from pg_constraint where contype = 'f' and (confdeltype not in ('a', 'r') "
    "or confupdtype not in ('a', 'r'))) o on o.oid = c.oid join pg_namespace n on n.oid = "
    "c.relnamespace where n.nspname not in ('pg_catalog', 'information_schema') and n.nspname "
    "not like 'pg\\_toast%'";

// Every word of an SQL text outside literals and comments, and every quoted name, in lower case:
// the tables it names are among them.
void AddNames(std::string_view sql, std::unordered_set<std::string>& names) {
  TSqlScanner scanner(sql);
  for (TSqlScanner::TPiece piece; scanner.Next(piece);) {
    const std::string_view text = sql.substr(piece.Begin, piece.End - piece.Begin);
    if (piece.Kind == TSqlScanner::TKind::QuotedName) {
      std::string name;
      for (size_t i = 1; i + (piece.Closed ? 1 : 0) < text.size(); ++i) {
        name += text[i];
        if (text[i] == '"') ++i;
      }
      names.insert(LowerText(name));
    } else if (piece.Kind == TSqlScanner::TKind::Text) {
      for (size_t i = 0; i < text.size();) {
        while (i < text.size() && !IsSqlNameCharacter(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && IsSqlNameCharacter(text[i])) ++i;
        if (i > start) names.insert(LowerText(text.substr(start, i - start)));
      }
    }
  }
}

constexpr size_t kCellOverhead = TKeptRows::kCellOverhead;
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
  ReadIndirection();
  if (FStopped) return false;
  for (const std::string& name : access.Names) {
    if (FIndirect.contains(name)) {
      Stop();
      return false;
    }
  }
  return true;
}

bool TReadCache::MayReadAhead(const TStatementAccess& access) {
  if (access.Kind != TStatementAccess::Read || FStopped) return false;
  ReadIndirection();
  if (FStopped) return false;
  return std::none_of(access.Names.begin(), access.Names.end(),
                      [this](const std::string& name) { return FIndirect.contains(name); });
}

void TReadCache::ReadIndirection() {
  if (FIndirectionRead) return;
  FIndirectionRead = true;
  const char* check =
      FDatabase.Kind() == TDatabaseKind::Postgresql ? kPostgresIndirection : kSqliteIndirection;
  std::unordered_set<std::string> words;
  for (std::unique_ptr<TDataSet> found = FDatabase.Open(check); !found->Eof(); found->Next()) {
    const std::string type = TField(*found, 0).AsString();
    FIndirect.insert(TField(*found, 1).AsString());
    if (type != "trigger" && !TField(*found, 2).IsNull())
      AddNames(TField(*found, 2).AsString(), words);
  }
  if (!words.empty()) {
    for (std::unique_ptr<TDataSet> relations = FDatabase.Open(kSqliteRelations); !relations->Eof();
         relations->Next()) {
      const std::string name = TField(*relations, 0).AsString();
      if (words.contains(name)) FIndirect.insert(name);
    }
  }
  // Tables written before the schema was read.
  for (const std::string& written : FWritten) {
    if (FIndirect.contains(written)) Stop();
  }
}

void TReadCache::Stop() {
  FResults.clear();
  FIndex.clear();
  FBytes = 0;
  FStopped = true;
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
  // The text is kept once (the index points into it), and so are the names it depends on.
  rows->Bytes = kResultOverhead + sql.size();
  for (const std::string& name : access.Names) rows->Bytes += kCellOverhead + name.size();
  for (int i = 0; i < columns; ++i) {
    rows->Names.push_back(live->FieldName(i));
    rows->Bytes += kCellOverhead + rows->Names.back().size();
  }
  while (!live->Eof()) {
    KeepRow(*rows, *live);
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
  if (FIndex.empty()) FIndex.reserve(kMaxResults);
  FResults.push_front({sql, rows, access.Names});
  FIndex.emplace(FResults.front().Sql, FResults.begin());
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
  // A write that may reach other tables, every time it runs.
  if (FIndirectionRead && FIndirect.contains(access.Written)) {
    Stop();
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
  FIndirect.clear();
  FIndirectionRead = false;
}

void TReadCache::Drop(std::list<TResult>::iterator result) {
  FBytes -= result->Rows->Bytes;
  FIndex.erase(result->Sql);
  FResults.erase(result);
}
