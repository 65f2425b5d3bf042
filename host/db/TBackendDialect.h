// What the backends spell differently in the few statements erphost builds itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/db/TQueryTemplate.h"

// One constant per backend, handed out by TDatabase::Dialect(): app/ builds its own statements
// (repair, init) from these and holds no SQL of one backend.
struct TBackendDialect {
  // An expression giving a row's identity as text, stable until the row is next written.
  std::string_view RowIdentity;
  // The condition that picks the row whose RowIdentity was `quotedId` (a quoted literal).
  std::string (*RowWithIdentity)(const std::string& quotedId);
  // Appended to a select inside a transaction: the rows read are locked until it ends ("" where
  // the transaction's write lock already keeps every other writer out).
  std::string_view LockReadRows;
  // A statement that, run in a transaction, makes a second caller wait for the first's
  // transaction to end, or on MariaDB its session (init; "" where a writing transaction already
  // excludes others).
  std::string_view OneAtATime;
  // Followed by table names, refreshes the planner's statistics of those tables ("" where the
  // backend needs none).
  std::string_view AnalyseTables;
  // One select of `lateral` per set of keys, the keys given as `keyArrays` (text arrays, one per
  // key column, element i of each for set i) and named k.key0, k.key1, ... in `lateral`: its
  // first column the set's number from 1, then lateral's own columns, then its row number, in
  // that order. Null where a round trip costs too little to read ahead.
  std::string (*KeySetSelect)(const std::vector<std::string>& keyArrays,
                              std::string_view lateral) = nullptr;
  // A select of (column name in lower case, the type a text casts to, as "schema.name") of each
  // column of the table named by the quoted literal `quotedTable`, for KeySetSelect's casts.
  std::string (*ColumnTypes)(const std::string& quotedTable) = nullptr;
  // Whether TDatabase::ReadAhead reads many selects in one exchange (with key sets or without):
  // false where a round trip costs too little to pay for it.
  bool ReadsAhead = false;
  // Where the backend has no lateral join: one select of `lookup` for all `keys`, of the form
  // KeySetSelect gives (the key's number from 1, the lookup's columns, the row number), with no
  // casts to read first. Empty where the lookup is not of a form it rewrites.
  std::string (*KeySetJoin)(const TQueryTemplate& lookup,
                            const std::vector<const TLookupKey*>& keys) = nullptr;
};
