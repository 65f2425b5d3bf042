// Statements run again straight on SQLite, the least the database needs for them.
#pragma once

#include <string>
#include <vector>

#include "bench/TReplayResult.h"

// Runs `statements` on the SQLite database `db` in one transaction, committed at the end: each
// literal-free skeleton compiled once and its literals bound, every select stepped to its end,
// with the log and the page cache the backend gives a transaction. Raises std::runtime_error
// naming the statement that failed; the transaction is then rolled back.
TReplayResult ReplayOnSqlite(const std::string& db, const std::vector<std::string>& statements);
