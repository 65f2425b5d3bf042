// Statements run again straight on PostgreSQL, pipelined: the least the server needs for them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bench/TReplayResult.h"

// Runs `statements` on the PostgreSQL server `target` (a URI or conninfo) in one transaction,
// committed at the end, through the pipeline: each statement followed by a sync point, at most
// `inFlight` of them sent ahead of their results, every result read whole. A statement whose
// literals can become parameters is prepared once per skeleton and its literals sent as values
// of unknown type, as the backend sends them. Raises std::runtime_error naming the first
// statement that failed; the transaction is then rolled back.
TReplayResult ReplayOnPostgres(const std::string& target,
                               const std::vector<std::string>& statements, size_t inFlight);
