// The suite's table definitions for each kind of database, embedded at build time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/db/TDatabaseKind.h"

class TDatabase;

// Raises std::runtime_error when this build has none for `kind`.
std::string SchemaFor(TDatabaseKind kind);
// Runs the schema of the database's kind, whole, on the database; returns how many statements
// it holds.
std::size_t CreateSuiteTables(TDatabase& database);
// The tables the schema of `kind` creates, in its order.
std::vector<std::string> SuiteTables(TDatabaseKind kind);
