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

// The range's rows of both tables joined by key (a NULL in it pairs with nothing): each kind's
// pairs, those whose compared columns are all the same (a NULL only the same as a NULL, where
// the merge finds it the same as the empty text and settles it) and the rows that found no
// pair, with each table's rows of the range. Nothing differs when every row found a pair, every
// pair is alike and each table holds as many rows as there are pairs: then each key has one row
// in either table, the same. Hashing the key alone, where a count of distinct rows hashed and
// compared every column of both tables, takes a third less. One statement, beginning as the
// merge's reads do, so that a test holds a check before its comparison's first read either way.
std::string CountedRows(const TLedgerScope& scope) {
  const std::string condition = " where " + InLedgerScope(scope);
  const std::string columns = ComparedColumns(scope, false);
  std::string on, alike;
  for (const TLedgerSlot slot : TLedgerComparison::Key) {
    const std::string name(LedgerColumn(slot));
    on += (on.empty() ? "" : " and ") + ("L." + name + " = R." + name);
  }
  for (const auto& [slot, column] : kLedgerColumns) {
    if (!Compared(scope, slot)) continue;
    const std::string name(column);
    alike += " and L." + name + " is not distinct from R." + name;
  }
  return "select coalesce(KCA001,'') as KIND,PAIRS,ALIKE,UNPAIRED,LEDGERROWS,REBUILTROWS from ("
         "select coalesce(L.KCA001,R.KCA001) as KCA001,"
         "count(L.KCA001) + count(R.KCA001) - count(*) as PAIRS,"
         "sum(case when L.KCA001 is not null" +
         alike +
         " then 1 else 0 end) as ALIKE,"
         "2 * count(*) - count(L.KCA001) - count(R.KCA001) as UNPAIRED,"
         "(select count(*) from " +
         scope.Ledger + condition + ") as LEDGERROWS,(select count(*) from " + scope.Rebuilt +
         condition + ") as REBUILTROWS from (select " + columns + " from " + scope.Ledger +
         condition + ") L full join (select " + columns + " from " + scope.Rebuilt + condition +
         ") R on " + on + " group by 1) COUNTS";
}

std::optional<std::vector<int64_t>> Counted(TDatabase& database, const TLedgerScope& scope) {
  const std::unique_ptr<TDataSet> counts = OpenLedgerRead(database, CountedRows(scope));
  const TField kind = counts->FieldByName("KIND");
  const TField pairs = counts->FieldByName("PAIRS");
  const TField alike = counts->FieldByName("ALIKE");
  const TField unpaired = counts->FieldByName("UNPAIRED");
  const TField ledgerRows = counts->FieldByName("LEDGERROWS");
  const TField rebuiltRows = counts->FieldByName("REBUILTROWS");
  const std::map<std::string, size_t> byKind = KindIndexes(scope);
  std::vector<int64_t> unchanged(scope.Kinds.size());
  // The tables' rows are counted for the whole range, as each row read gives them.
  int64_t allPairs = 0, ledger = 0, rebuilt = 0;
  for (; !counts->Eof(); counts->Next()) {
    if (unpaired.AsInteger() != 0 || alike.AsInteger() != pairs.AsInteger()) return std::nullopt;
    allPairs += pairs.AsInteger();
    ledger = ledgerRows.AsInteger();
    rebuilt = rebuiltRows.AsInteger();
    unchanged[byKind.at(kind.AsString())] = pairs.AsInteger();
  }
  // With no row read neither table holds a row of the range: it would be one without a pair.
  if (allPairs != ledger || allPairs != rebuilt) return std::nullopt;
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
