// What a re-post would change in the ledger: per kind, the rows it would add, remove, change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/TLedgerSlot.h"
#include "host/db/TPrivateCopy.h"

class TDatabase;

struct TLedgerComparison {
  using TRow = TLedgerRow;
  // The columns that identify a row, and their values.
  static constexpr std::array<TLedgerSlot, 4> Key{FKCA001, FKCA002, FKCA003, FKCA043};
  using TKey = std::array<std::string, Key.size()>;

  struct TColumnChange {
    std::string Column, Old, New;
  };
  struct TRowChange {
    TKey Key;
    std::vector<TColumnChange> Columns;
  };
  // Each list holds the first rows of its difference, as many as the scope keeps; the counts
  // are of them all.
  struct TKind {
    std::string Kind;  // type code, "43"
    int64_t Unchanged = 0;
    int64_t AddedCount = 0, RemovedCount = 0, ChangedCount = 0;
    std::vector<TRow> Added;    // rows a re-post would write that the ledger lacks
    std::vector<TRow> Removed;  // ledger rows it would not write again, duplicates included
    std::vector<TRowChange> Changed;

    bool Differs() const { return AddedCount + RemovedCount + ChangedCount > 0; }
  };

  // A ledger row as read, with what names it in its table (the scope's RowId); they sort by
  // their values first, as rows without ids do.
  struct TReadRow {
    TRow Row;
    std::string Id;
    auto operator<=>(const TReadRow&) const = default;
  };
  struct TRowRewrite {
    TReadRow From;
    TRow To;
  };
  // Everything that makes one key's ledger rows what a re-post would write, with the rows it
  // was computed from: applied only while the ledger still holds exactly those.
  struct TKeyFix {
    TKey Key;
    std::vector<TReadRow> Read;       // every ledger row of the key in the scope, sorted
    std::vector<std::string> Remove;  // ids
    std::vector<TRowRewrite> Rewrite;
    std::vector<TRow> Add;
  };

  std::vector<TKind> Kinds;  // in the order the kinds were asked
  // Every key that differs, whatever the scope keeps; only with a scope's RowId.
  std::vector<TKeyFix> Fixes;

  bool Differs() const;
};

// Where the two ledgers are and what of them to compare.
struct TLedgerScope {
  std::string Ledger;   // the ledger as it stands, a qualified table name
  std::string Rebuilt;  // what a re-post wrote, a qualified table name
  std::vector<std::string> Kinds;
  std::string From, To;  // KCA005 range
  bool CompareUser = false;
  // Rows kept of each difference of a kind (counted all the same); -1 keeps all.
  int64_t Keep = -1;
  // Appended to each order-by column, so the database sorts as bytes compare ("" or a
  // collation clause).
  std::string ByteOrder;
  // An expression naming each row of Ledger for as long as it is not changed (SQLite's rowid);
  // empty: the comparison gathers no fixes.
  std::string RowId;
  // How both tables are read in the order their rows were written (SQLite's rowid), and what
  // reads them so side by side; empty when the backend has none.
  TPrivateCopy::TWriteOrder WriteOrder;
  TPrivateCopy::TRowsAlike RowsAlike;
};

// The condition picking the rows of `scope` in a ledger table.
std::string InLedgerScope(const TLedgerScope& scope);

// Rows are matched by KCA001, KCA002, KCA003 and KCA043; of several with one key, equal rows
// pair first, the rest pair in order as changed rows, and what is left is added or removed.
// Both ledgers are read in key order, so memory holds one key's rows and the differences kept;
// a right ledger is settled before, without the merge (UnchangedWhenRight).
// A fix rewrites a row into the re-post's whole row, its user column included: only rows already
// right keep theirs. Raises EDatabaseError for a failed select.
TLedgerComparison CompareLedgers(TDatabase& database, const TLedgerScope& scope);
