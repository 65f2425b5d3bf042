// The frame every pass follows: delete the kind's ledger rows, select its source rows, and
// write one ledger row per source row with progress shown in the owning window.
#pragma once

#include <functional>

#include "engine/TPassKind.h"

class TDataSet;
class TdmVarnex;

// Fills the data module's ledger row buffer from the source data set's current row.
using TRowFill = std::function<void()>;
// Called once with the open source data set, so a pass can resolve its columns before the loop.
using TRowFillBinder = std::function<TRowFill(TDataSet& source)>;

void RunPass(TdmVarnex& module, const TPassKind& kind, const TRowFillBinder& bind);
