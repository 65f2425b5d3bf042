// The suite's table definitions for each kind of database, embedded at build time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/db/TDatabaseKind.h"

class TDatabase;

// Taken by each transaction of `init` on PostgreSQL (the tables, the demo company), let go as it
// ends: one init at a time writes, a second waits (the key's first half is the ledger lock's).
inline constexpr const char* kPostgresInitLock =
    "select pg_advisory_xact_lock(1246971723, 1229867348)";

// Raises std::runtime_error when this build has none for `kind`.
std::string SchemaFor(TDatabaseKind kind);
// Runs the schema of the database's kind, whole, on the database; returns how many statements
// it holds.
std::size_t CreateSuiteTables(TDatabase& database);
// The tables the schema of `kind` creates, in its order.
std::vector<std::string> SuiteTables(TDatabaseKind kind);
