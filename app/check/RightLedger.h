// The short ways of a comparison: settling that a ledger is right without merging it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/check/TLedgerComparison.h"

class TDatabase;
class TDataSet;

// Opens `select`, one of a comparison's reads of a ledger table.
std::unique_ptr<TDataSet> OpenLedgerRead(TDatabase& database, const std::string& select);

// Per kind of `scope` (in its order), the rows a merge of the two tables would count unchanged,
// when it would find nothing else; nothing when a row may differ, and the merge must tell.
// With a WriteOrder and RowsAlike both tables are read side by side in it; otherwise
// PostgreSQL counts each distinct row on both sides (elsewhere nothing is settled here).
// Either way two values are taken as the same only where the merge would find them so;
// whatever is left unsettled is left to the merge.
std::optional<std::vector<int64_t>> UnchangedWhenRight(TDatabase& database,
                                                       const TLedgerScope& scope);
