// The suite's table definitions for each kind of database, embedded at build time.
#pragma once

#include <string>

// `kind` as TDatabase::Kind() says it; raises std::runtime_error when this build has none.
std::string SchemaFor(const std::string& kind);
