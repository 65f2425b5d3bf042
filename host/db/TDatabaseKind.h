// Which backend a database is, for the few callers whose SQL differs by backend.
#pragma once

#include <string_view>

enum class TDatabaseKind { Sqlite, Postgresql };

// "sqlite" or "postgresql": the name in messages and of the schema scripts.
constexpr std::string_view KindName(TDatabaseKind kind) {
  return kind == TDatabaseKind::Postgresql ? "postgresql" : "sqlite";
}
