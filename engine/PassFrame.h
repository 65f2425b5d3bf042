// The frame every pass follows: delete the kind's ledger rows, select its source rows, and
// write one ledger row per source row with progress shown in the owning window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/TPassKind.h"

class TDataSet;
class TdmVarnex;

// Fills the data module's ledger row buffer from the source data set's current row.
using TRowFill = std::function<void()>;
// Called once with the open source data set, so a pass can resolve its columns before the loop.
using TRowFillBinder = std::function<TRowFill(TDataSet& source)>;

// Adds the lookups that the fill will open for the source data set's current row, text for text
// as the fill builds them: they are read ahead of their turn where that saves round trips.
using TRowAhead = std::function<void(std::vector<std::string>& statements)>;
using TRowAheadBinder = std::function<TRowAhead(TDataSet& source)>;

// Rows whose lookups are read in one exchange; the next as many are held as well, their
// lookups of tables the run does not write on their way meanwhile.
constexpr size_t kReadAheadRows = 256;

// `ahead` may be empty: the pass then reads nothing ahead.
void RunPass(TdmVarnex& module, const TPassKind& kind, const TRowAheadBinder& ahead,
             const TRowFillBinder& bind);
