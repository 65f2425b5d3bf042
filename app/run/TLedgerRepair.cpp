// The repair's writes: a check of each fixed key against what was read, then the fixes.
#include "app/run/TLedgerRepair.h"

#include <algorithm>

#include "host/Libqzl.h"
#include "host/QuotedStr.h"
#include "host/TLedgerSlot.h"
#include "host/db/TDatabase.h"
#include "platform/TDataSet.h"

namespace {

using TReadRow = TLedgerComparison::TReadRow;
using TKeyFix = TLedgerComparison::TKeyFix;

// Applies computed fixes to the ledger in two stages: every key is re-read and compared, and only
// then are rows deleted, inserted and updated. Deletes and updates name their row by the backend's
// row identity, which this alias carries through the re-read. Nothing here commits or rolls back,
// so an exception leaves the transaction to the caller.
constexpr const char* kRowIdField = "LEDGERROWID";

std::string RowMatch(const TDatabase& database, const std::string& id) {
  return database.Dialect().RowWithIdentity(QuotedStr(id));
}

// A key's condition as the comparison matched it: a NULL counts as the empty text. A value
// compared directly keeps the ledger's key index usable.
std::string KeyCondition(const TKeyFix& fix) {
  // Key values "A" and "" give: first column = 'A' and coalesce(second column,'') = ''. A plain
  // comparison with '' would miss the NULL rows.
  std::string condition;
  for (size_t i = 0; i < fix.Key.size(); ++i) {
    const std::string column(LedgerColumn(TLedgerComparison::Key[i]));
    condition += std::string(i == 0 ? "" : " and ") +
                 (fix.Key[i].empty() ? "coalesce(" + column + ",'') = ''"
                                     : column + " = " + QuotedStr(fix.Key[i]));
  }
  return condition;
}

std::vector<TReadRow> ReadKey(TDatabase& database, const TLedgerScope& scope, const TKeyFix& fix) {
  // The date range keeps rows of the same key outside the scope from counting as a change. The
  // dialect's lock clause has to end the statement.
  const std::string sql = "select " + LedgerColumnList() + "," + scope.RowId + " as " +
                          kRowIdField + " from " + scope.Ledger + " where " + KeyCondition(fix) +
                          " and " +
                          GenStartEndSQL("", LedgerColumn(FKCA005), scope.From, scope.To) +
                          std::string(database.Dialect().LockReadRows);
  const std::unique_ptr<TDataSet> data = database.Open(sql);
  std::vector<TField> fields;
  // Fetched in the order of kLedgerColumns, so index i means the same column here, in Insert and
  // in Update.
  for (const auto& [slot, column] : kLedgerColumns) fields.push_back(data->FieldByName(column));
  const TField id = data->FieldByName(kRowIdField);
  std::vector<TReadRow> rows;
  for (; !data->Eof(); data->Next()) {
    TReadRow& row = rows.emplace_back();
    for (size_t i = 0; i < fields.size(); ++i) row.Row[i] = fields[i].AsString();
    row.Id = id.AsString();
  }
  // The select has no order by, and the caller compares element by element, so both lists need the
  // same sorted order.
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::string Insert(const std::string& ledger, const TLedgerComparison::TRow& row) {
  std::string sql = "insert into " + ledger + " (" + LedgerColumnList() + ") values (";
  for (size_t i = 0; i < row.size(); ++i) sql += (i == 0 ? "" : ",") + QuotedStr(row[i]);
  return sql + ")";
}

std::string Update(const TDatabase& database, const std::string& ledger,
                   const TLedgerComparison::TRowRewrite& rewrite) {
  std::string set;
  for (size_t i = 0; i < rewrite.To.size(); ++i) {
    // Only columns that differ are written. At least one must differ, or the set list would be
    // empty and the statement invalid.
    if (rewrite.From.Row[i] == rewrite.To[i]) continue;
    set += (set.empty() ? "" : ",") + std::string(kLedgerColumns[i].second) + " = " +
           QuotedStr(rewrite.To[i]);
  }
  return "update " + ledger + " set " + set + " where " + RowMatch(database, rewrite.From.Id);
}

}  // namespace

std::string LedgerRowId(const TDatabase& database) {
  return std::string(database.Dialect().RowIdentity);
}

TRepairCounts ApplyLedgerFixes(TDatabase& database, const TLedgerScope& scope,
                               const std::vector<TKeyFix>& fixes) {
  // All keys first: a change found half-way would leave the rest of the fixes unapplied in a
  // transaction that only a rollback may end.
  for (const TKeyFix& fix : fixes) {
    // A missing or extra row counts as a change just as a different value does.
    if (ReadKey(database, scope, fix) != fix.Read) throw ELedgerChanged();
  }
  TRepairCounts counts;
  // Removals of all keys come before the first insert, so a new row cannot collide with one that
  // is about to go.
  for (const TKeyFix& fix : fixes) {
    for (const std::string& id : fix.Remove) {
      database.Execute("delete from " + scope.Ledger + " where " + RowMatch(database, id));
      ++counts.Removed;
    }
  }
  for (const TKeyFix& fix : fixes) {
    for (const TLedgerComparison::TRow& row : fix.Add) {
      database.Execute(Insert(scope.Ledger, row));
      ++counts.Added;
    }
  }
  for (const TKeyFix& fix : fixes) {
    for (const TLedgerComparison::TRowRewrite& rewrite : fix.Rewrite) {
      // Writing a row can change its identity, so all changes to one row must come in a single
      // rewrite; a second one would look for the old identity.
      database.Execute(Update(database, scope.Ledger, rewrite));
      ++counts.Changed;
    }
  }
  return counts;
}
