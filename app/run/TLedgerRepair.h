// Applying the fixes of a ledger comparison to the ledger, after making sure they still fit it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/check/TLedgerComparison.h"
#include "host/db/TDatabaseKind.h"

class TDatabase;

// A key's ledger rows are not those the fixes were computed from.
class ELedgerChanged : public std::runtime_error {
 public:
  ELedgerChanged() : std::runtime_error(kMessage) {}
  static constexpr const char* kMessage =
      "the ledger changed while the repair was computed; nothing was applied";
};

struct TRepairCounts {
  int64_t Removed = 0, Added = 0, Changed = 0;
};

// What names a ledger row on a backend for the scope's RowId: SQLite's rowid, PostgreSQL's ctid;
// either changes when the row is written again.
std::string LedgerRowId(const TDatabase& database);

// In the transaction the caller holds: re-reads the ledger rows of every fixed key (locking them
// on a server) and raises ELedgerChanged when they are not what the comparison read, before
// writing anything; then deletes the rows to remove, inserts those to add and updates the
// columns of those to change. Raises EDatabaseError for a failed statement; the caller rolls
// back then.
TRepairCounts ApplyLedgerFixes(TDatabase& database, const TLedgerScope& scope,
                               const std::vector<TLedgerComparison::TKeyFix>& fixes);
