// Generating the demo company's rows into a database, inside the transaction of the caller.
#pragma once

#include <cstdint>

#include "app/demo/TDemoCompany.h"
#include "app/demo/TDemoSummary.h"

class TDatabase;

TDemoSummary GenerateDemoCompany(TDatabase& database, int64_t lines, uint64_t seed,
                                 const TDemoCompany::TProgress& progress);
