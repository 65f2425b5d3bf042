// Settling that a ledger is right without merging it: side by side in write order, or counted.
#include "app/check/RightLedger.h"

#include <map>
#include <memory>
#include <string_view>

#include "host/TLedgerSlot.h"
#include "host/TestHoldPoint.h"
#include "host/db/TDatabase.h"
#include "platform/TDataSet.h"

namespace {

bool Compared(const TLedgerScope& scope, TLedgerSlot slot) {
  return scope.CompareUser || slot != FKCA901;
}

std::map<std::string, size_t> KindIndexes(const TLedgerScope& scope) {
  std::map<std::string, size_t> byKind;
  // As the merge counts them: a kind asked twice into its last place.
  for (size_t i = 0; i < scope.Kinds.size(); ++i) byKind[scope.Kinds[i]] = i;
  return byKind;
}

// The compared columns, as text in byte order where `asText`; KCA001 first.
std::string ComparedColumns(const TLedgerScope& scope, bool asText) {
  std::string columns;
  for (const auto& [slot, column] : kLedgerColumns) {
    if (!Compared(scope, slot)) continue;
    const std::string name(column);
    columns += (columns.empty() ? "" : ",") +
               (asText ? "cast(" + name + " as text)" + scope.ByteOrder + " as " + name : name);
  }
  return columns;
}

// A ledger that is right holds the range's rows as the last re-post wrote them, and the copy
// holds them as this one did: in the same order. Read side by side in that order, which needs
// no sort, each row then equals the other table's row in its place, so every key has the same
// rows on both sides and nothing differs. Each read begins as the merge's do, so that a test
// holds a check before its comparison's first read either way.
std::optional<std::vector<int64_t>> SideBySide(const TLedgerScope& scope) {
  const auto select = [&](const std::string& table) {
    return "select coalesce(KCA001,'') as KIND," + ComparedColumns(scope, false) + " from " +
           table + scope.WriteOrder.AfterTable + " where " + InLedgerScope(scope) + " order by " +
           scope.WriteOrder.OrderBy;
  };
  const std::string ledger = select(scope.Ledger), rebuilt = select(scope.Rebuilt);
  HoldForTestsBefore(ledger);
  HoldForTestsBefore(rebuilt);
  const std::map<std::string, size_t> byKind = KindIndexes(scope);
  std::vector<int64_t> unchanged(scope.Kinds.size());
  std::string kind;
  const bool alike = scope.RowsAlike(ledger, rebuilt, [&](std::string_view kindText) {
    kind.assign(kindText);
    ++unchanged[byKind.at(kind)];
  });
  if (!alike) return std::nullopt;
  return unchanged;
}

// Each distinct row of the range with how many more times the ledger holds it than the copy:
// none but zeros means every key has the same rows on both sides. Values compare as their text
// in byte order, as the merge compares them; a NULL differs from the empty text here, where the
// merge would find them the same, and is left to it. One statement, beginning as the merge's
// reads do, so that a test holds a check before its comparison's first read either way.
std::string CountedRows(const TLedgerScope& scope) {
  const std::string columns = ComparedColumns(scope, false);
  const std::string texts = ComparedColumns(scope, true) + ",";
  const std::string condition = " where " + InLedgerScope(scope);
  return "select coalesce(KCA001,'') as KIND,sum(LEDGERROWS) as LEDGERROWS,"
         "sum(case when SIDES <> 0 then 1 else 0 end) as DIFFERING from (select " +
         columns +
         ",sum(SIDE) as SIDES,sum(case when SIDE = 1 then 1 else 0 end) as LEDGERROWS from "
         "(select " +
         texts + "1 as SIDE from " + scope.Ledger + condition + " union all select " + texts +
         "-1 as SIDE from " + scope.Rebuilt + condition + ") SIDEROWS group by " + columns +
         ") DISTINCTROWS group by KCA001";
}

std::optional<std::vector<int64_t>> Counted(TDatabase& database, const TLedgerScope& scope) {
  const std::unique_ptr<TDataSet> counts = OpenLedgerRead(database, CountedRows(scope));
  const TField kind = counts->FieldByName("KIND");
  const TField rows = counts->FieldByName("LEDGERROWS");
  const TField differing = counts->FieldByName("DIFFERING");
  const std::map<std::string, size_t> byKind = KindIndexes(scope);
  std::vector<int64_t> unchanged(scope.Kinds.size());
  for (; !counts->Eof(); counts->Next()) {
    if (differing.AsInteger() != 0) return std::nullopt;
    unchanged[byKind.at(kind.AsString())] = rows.AsInteger();
  }
  return unchanged;
}

}  // namespace

std::unique_ptr<TDataSet> OpenLedgerRead(TDatabase& database, const std::string& select) {
  // Where a test stops a check in its comparison.
  HoldForTestsBefore(select);
  return database.Open(select);
}

std::optional<std::vector<int64_t>> UnchangedWhenRight(TDatabase& database,
                                                       const TLedgerScope& scope) {
  if (scope.RowsAlike && !scope.WriteOrder.OrderBy.empty()) return SideBySide(scope);
  // The count's casts are PostgreSQL's spelling; elsewhere the merge settles every ledger.
  if (database.Kind() != TDatabaseKind::Postgresql) return std::nullopt;
  return Counted(database, scope);
}
