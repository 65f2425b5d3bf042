// Comparing the ledger with a rebuilt copy of it: a merge of both, read in key order.
#include "app/check/TLedgerComparison.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/check/RightLedger.h"
#include "host/Libqzl.h"
#include "host/QuotedStr.h"
#include "host/TLedgerSlot.h"
#include "host/db/TDatabase.h"
#include "platform/TDataSet.h"

namespace {

using TRow = TLedgerComparison::TRow;
using TReadRow = TLedgerComparison::TReadRow;

// Needs at least one kind, or the condition built from it would read `in ()`; CompareLedgers
// returns before any select when there are none.
std::string KindList(const std::vector<std::string>& kinds) {
  std::string list;
  for (const std::string& kind : kinds) list += (list.empty() ? "" : ",") + QuotedStr(kind);
  return list;
}

constexpr const char* kRowIdField = "LEDGERROWID";

}  // namespace

std::string InLedgerScope(const TLedgerScope& scope) {
  return "KCA001 in (" + KindList(scope.Kinds) + ") and " +
         GenStartEndSQL("", LedgerColumn(FKCA005), scope.From, scope.To);
}

namespace {

std::string Select(const std::string& table, const std::string& rowId, const TLedgerScope& scope) {
  // The sort keys come first among the columns: a server that sorts whole rows finds them there
  // instead of reading through all of a row's columns at each comparison (four times faster on
  // PostgreSQL). A NULL reads as the empty text, so it must sort as one.
  std::string keys, order;
  for (size_t i = 0; i < TLedgerComparison::Key.size(); ++i) {
    const std::string name = "SORTKEY" + std::to_string(i + 1);
    // ByteOrder goes on the expression, not on the order by, which names only SORTKEY1 to
    // SORTKEY4.
    keys += "coalesce(" + std::string(LedgerColumn(TLedgerComparison::Key[i])) + ",'')" +
            scope.ByteOrder + " as " + name + ",";
    order += (i == 0 ? "" : ",") + name;
  }
  return "select " + keys + LedgerColumnList() +
         (rowId.empty() ? std::string() : "," + rowId + " as " + kRowIdField) + " from " + table +
         " where " + InLedgerScope(scope) + " order by " + order;
}

using TKey = TLedgerComparison::TKey;

// The values stand in the order of Key, as the SORTKEY columns do, so comparing two keys with <
// follows the order by.
TKey KeyOf(const TRow& row) {
  TKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = row[TLedgerComparison::Key[i]];
  return key;
}

// Found by name, so the sort keys ahead of them in the select shift nothing; field i fills value i
// of a row.
std::vector<TField> LedgerFields(TDataSet& data) {
  std::vector<TField> fields;
  for (const auto& [slot, column] : kLedgerColumns) fields.push_back(data.FieldByName(column));
  return fields;
}

// One side of the merge: its rows in key order, a key's rows at a time.
class TOrderedLedger {
 public:
  TOrderedLedger(TDatabase& database, const std::string& table, const std::string& rowId,
                 const TLedgerScope& scope)
      : FTable(table),
        FData(OpenLedgerRead(database, Select(table, rowId, scope))),
        FFields(LedgerFields(*FData)) {
    // This makes one field more than a row has values, which is how Read knows that there is an id
    // to read.
    if (!rowId.empty()) FFields.push_back(FData->FieldByName(kRowIdField));
    // The first row is read at once, so that Eof and NextKey can answer before any Take.
    Read();
  }

  bool Eof() const { return !FHasRow; }

  const TKey& NextKey() const { return FKey; }

  // The rows of `key`, which is NextKey() or sorts before it.
  std::vector<TReadRow> Take(const TKey& key) {
    // Stays empty when this side has no row of `key`, which is how CompareKey learns that the key
    // is on the other side only.
    std::vector<TReadRow> rows;
    while (FHasRow && FKey == key) {
      // Read fills the moved-from row again, or clears FHasRow so that it is not used.
      rows.push_back(std::move(FRow));
      FData->Next();
      Read();
    }
    return rows;
  }

 private:
  void Read() {
    FHasRow = !FData->Eof();
    if (!FHasRow) return;
    for (size_t i = 0; i < FRow.Row.size(); ++i) FRow.Row[i] = FFields[i].AsString();
    if (FFields.size() > FRow.Row.size()) FRow.Id = FFields.back().AsString();
    TKey key = KeyOf(FRow.Row);
    // The merge relies on the database sorting as bytes compare.
    if (FRead++ > 0 && key < FKey) {
      throw std::runtime_error("the rows of " + FTable +
                               " do not come in byte order of KCA001, KCA002, KCA003, KCA043");
    }
    FKey = std::move(key);
  }

  std::string FTable;
  std::unique_ptr<TDataSet> FData;
  std::vector<TField> FFields;
  bool FHasRow = false;
  int64_t FRead = 0;
  TReadRow FRow;
  TKey FKey;
};

class TRowEquality {
 public:
  explicit TRowEquality(bool compareUser) : FCompareUser(compareUser) {}

  // Equal and Changes both ask here, so two rows that are not Equal have at least one change to
  // list.
  bool Compared(size_t column) const { return FCompareUser || column != FKCA901; }

  bool Equal(const TRow& a, const TRow& b) const {
    for (size_t i = 0; i < a.size(); ++i) {
      if (Compared(i) && a[i] != b[i]) return false;
    }
    return true;
  }

  std::vector<TLedgerComparison::TColumnChange> Changes(const TRow& old,
                                                        const TRow& rebuilt) const {
    std::vector<TLedgerComparison::TColumnChange> changes;
    for (size_t i = 0; i < old.size(); ++i) {
      if (Compared(i) && old[i] != rebuilt[i]) {
        changes.push_back({std::string(kLedgerColumns[i].second), old[i], rebuilt[i]});
      }
    }
    return changes;
  }

 private:
  bool FCompareUser;
};

// Sorts one key's rows into unchanged, changed, removed and added. With ledger rows A, A, B and
// rebuilt rows A, C, the first A is unchanged, the second A is paired with C as changed, and B is
// removed.
void CompareKey(std::vector<TReadRow> old, std::vector<TReadRow> rebuilt,
                const TRowEquality& equality, int64_t keep, TLedgerComparison::TKind& kind,
                std::vector<TLedgerComparison::TKeyFix>* fixes) {
  // Counts first, then tells whether to list the row: with keep 20 the 21st is only counted, with
  // 0 none is listed. The counts run on over all keys of the kind.
  const auto kept = [keep](int64_t& count) { return ++count <= keep || keep < 0; };
  // Sorted, so that which duplicate counts as the removed one does not depend on the database.
  std::sort(old.begin(), old.end());
  std::sort(rebuilt.begin(), rebuilt.end());
  TLedgerComparison::TKeyFix fix;
  // Copied before matching erases rows from `old`, as the fix must hold all the rows it was
  // computed from.
  if (fixes) fix.Read = old;
  std::vector<TRow> unmatched;
  for (TReadRow& row : rebuilt) {
    const auto equal = std::find_if(old.begin(), old.end(), [&](const TReadRow& candidate) {
      return equality.Equal(candidate.Row, row.Row);
    });
    if (equal == old.end()) {
      unmatched.push_back(std::move(row.Row));
    } else {
      // Erased, so that each ledger row answers for one rebuilt row only and a duplicate is left
      // over.
      old.erase(equal);
      ++kind.Unchanged;
    }
  }
  // At most one of the two loops after the pairing has rows left: a key ends with removed or added
  // rows, not both.
  size_t paired = std::min(old.size(), unmatched.size());
  for (size_t i = 0; i < paired; ++i) {
    if (kept(kind.ChangedCount)) {
      kind.Changed.push_back({KeyOf(old[i].Row), equality.Changes(old[i].Row, unmatched[i])});
    }
    // Recorded whatever `keep` says, since a fix that left rows out would not make the key right.
    if (fixes) fix.Rewrite.push_back({old[i], unmatched[i]});
  }
  for (size_t i = paired; i < old.size(); ++i) {
    if (fixes) fix.Remove.push_back(old[i].Id);
    if (kept(kind.RemovedCount)) kind.Removed.push_back(std::move(old[i].Row));
  }
  for (size_t i = paired; i < unmatched.size(); ++i) {
    // Must copy the row before the next line moves it away.
    if (fixes) fix.Add.push_back(unmatched[i]);
    if (kept(kind.AddedCount)) kind.Added.push_back(std::move(unmatched[i]));
  }
  if (fixes && (!fix.Remove.empty() || !fix.Rewrite.empty() || !fix.Add.empty())) {
    // With no ledger row read, nothing was paired or removed, so Add holds a row to take the key
    // from.
    fix.Key = KeyOf(fix.Read.empty() ? fix.Add.front() : fix.Read.front().Row);
    fixes->push_back(std::move(fix));
  }
}

}  // namespace

bool TLedgerComparison::Differs() const {
  return std::any_of(Kinds.begin(), Kinds.end(), [](const TKind& kind) { return kind.Differs(); });
}

TLedgerComparison CompareLedgers(TDatabase& database, const TLedgerScope& scope) {
  TLedgerComparison comparison;
  // Positions rather than pointers, since Kinds may move its elements while it grows.
  std::map<std::string, size_t> byKind;
  for (const std::string& kind : scope.Kinds) {
    byKind[kind] = comparison.Kinds.size();
    comparison.Kinds.emplace_back().Kind = kind;
  }
  if (scope.Kinds.empty()) return comparison;

  const TRowEquality equality(scope.CompareUser);
  // The counts come in the order of scope.Kinds, as comparison.Kinds does. Nothing differs then,
  // so Fixes rightly stays empty.
  if (const std::optional<std::vector<int64_t>> unchanged = UnchangedWhenRight(database, scope)) {
    for (size_t i = 0; i < unchanged->size(); ++i) comparison.Kinds[i].Unchanged = (*unchanged)[i];
    return comparison;
  }
  TOrderedLedger ledger(database, scope.Ledger, scope.RowId, scope);
  // Read without ids: only rows of the ledger are ever rewritten or removed.
  TOrderedLedger rebuilt(database, scope.Rebuilt, std::string(), scope);
  std::vector<TLedgerComparison::TKeyFix>* fixes =
      scope.RowId.empty() ? nullptr : &comparison.Fixes;
  while (!ledger.Eof() || !rebuilt.Eof()) {
    // A copy, because NextKey() refers to FKey, which Take overwrites as it reads on. The lower
    // key goes first, so the side that lacks it gives no rows and waits at its own.
    const TKey key = ledger.Eof()    ? rebuilt.NextKey()
                     : rebuilt.Eof() ? ledger.NextKey()
                                     : std::min(ledger.NextKey(), rebuilt.NextKey());
    // key[0] is KCA001, the kind; `at` throws should a select return one that was not asked for.
    TLedgerComparison::TKind& kind = comparison.Kinds[byKind.at(key[0])];
    CompareKey(ledger.Take(key), rebuilt.Take(key), equality, scope.Keep, kind, fixes);
  }
  return comparison;
}
