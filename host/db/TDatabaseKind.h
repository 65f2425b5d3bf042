// Which backend a database is, for the few callers whose SQL differs by backend.
#pragma once

#include <string_view>

// The dialect a database speaks: a server reached through ODBC is the kind of its server
// (MariaDB, or PostgreSQL through its own driver).
enum class TDatabaseKind { Sqlite, Postgresql, Mariadb };

// "sqlite", "postgresql" or "mariadb": the name in messages and of the schema scripts.
constexpr std::string_view KindName(TDatabaseKind kind) {
  switch (kind) {
    case TDatabaseKind::Postgresql:
      return "postgresql";
    case TDatabaseKind::Mariadb:
      return "mariadb";
    case TDatabaseKind::Sqlite:
      break;
  }
  return "sqlite";
}
