// The suite's table definitions for each kind of database, embedded at build time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class TDatabase;

// `kind` as TDatabase::Kind() says it; raises std::runtime_error when this build has none.
std::string SchemaFor(const std::string& kind);
// Runs the schema of the database's kind, whole, on the database; returns how many statements
// it holds.
std::size_t CreateSuiteTables(TDatabase& database);
// The tables the schema of `kind` creates, in its order.
std::vector<std::string> SuiteTables(const std::string& kind);
