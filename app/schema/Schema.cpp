// Picks the embedded schema script by database kind and runs it.
#include "app/schema/Schema.h"

#include <cctype>
#include <stdexcept>
#include <string_view>

#include "host/db/TDatabase.h"
#include "host/db/TSqlScanner.h"

extern const char* const kSqliteSchema;
extern const char* const kPostgresqlSchema;
extern const char* const kMariadbSchema;

std::string SchemaFor(TDatabaseKind kind) {
  if (kind == TDatabaseKind::Sqlite) return kSqliteSchema;
  if (kind == TDatabaseKind::Postgresql) return kPostgresqlSchema;
  if (kind == TDatabaseKind::Mariadb) return kMariadbSchema;
  throw std::runtime_error("no schema for " + std::string(KindName(kind)) + " databases");
}

std::size_t CreateSuiteTables(TDatabase& database) {
  const std::string script = SchemaFor(database.Kind());
  // "create table if not exists" is no guard against a table another transaction is creating:
  // the server's catalog then refuses the second. The script runs as one transaction on
  // PostgreSQL, and the lock in it makes a second init wait for the first. MariaDB commits each
  // definition by itself; its lock, the session's, keeps a second init waiting all the same.
  const std::string_view lock = database.Dialect().OneAtATime;
  database.Execute(lock.empty() ? script : std::string(lock) + ";\n" + script);
  return SqlStatementCount(script);
}

std::vector<std::string> SuiteTables(TDatabaseKind kind) {
  std::vector<std::string> tables;
  const std::string script = SchemaFor(kind);
  for (std::string_view statement : SqlStatements(script)) {
    std::string words;
    for (char c : statement.substr(0, 64))
      words += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view prefix : {"create table if not exists ", "create table "}) {
      if (!words.starts_with(prefix)) continue;
      const std::string_view rest = statement.substr(prefix.size());
      tables.emplace_back(rest.substr(0, rest.find_first_of(" \t\n(")));
      break;
    }
  }
  return tables;
}
