// A fresh database with the suite's schema for one test, on a chosen backend.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

// PostgresOdbc is the PostgreSQL test server reached through its ODBC driver.
enum class TBackend { Sqlite, Postgres, Mariadb, PostgresOdbc };

// Every backend, whatever the environment, so that the list of tests a binary shows (and the
// one CTest keeps from it) never depends on how it was first listed. Where a server cannot be
// reached (VARNEX_TEST_PG_URI or VARNEX_TEST_MARIADB_TARGET unset, or a build without its
// client library) its tests are skipped with the reason as they start
// (TUnreachableBackendSkip), so a run shows what it did not test. MariaDB and PostgreSQL
// through ODBC are among them unless the build is configured with VARNEX_TEST_MARIADB=OFF or
// VARNEX_TEST_PG_ODBC=OFF.
// Raises std::runtime_error when a server is given to a build that cannot use it.
std::vector<TBackend> AvailableBackends();
// Why PostgreSQL cannot be tested in this run, or "" when it can.
std::string PostgresSkipReason();
// Why MariaDB cannot be tested in this run, or "" when it can.
std::string MariadbSkipReason();
// Why `backend` cannot be tested in this run, or "" when it can.
std::string SkipReason(TBackend backend);
// "Sqlite", "Postgres", "Mariadb" or "PostgresOdbc", fit for a parameterised test's name.
std::string BackendName(TBackend backend);
// Whether a backend's server is PostgreSQL (through libpq or through ODBC), whose SQL its
// fixtures are written in.
inline bool SpeaksPostgres(TBackend backend) {
  return backend == TBackend::Postgres || backend == TBackend::PostgresOdbc;
}
// Whether a run with the read cache reads a pass's lookups ahead of their turns: PostgreSQL
// through libpq and MariaDB (PostgreSQL's ODBC driver reads each in its turn).
inline bool ReadsAhead(TBackend backend) {
  return backend == TBackend::Postgres || backend == TBackend::Mariadb;
}
// Whether, outside a caller's transaction, it sends them on a connection apart from the run's
// while the run writes.
inline bool SendsAheadApart(TBackend backend) {
  return backend == TBackend::Postgres || backend == TBackend::Mariadb;
}
// Whether it does so inside a caller's transaction too, for the tables the transaction has not
// written (libpq only: on MariaDB the transaction's session reads them in line).
inline bool SendsAheadApartInATransaction(TBackend backend) {
  return backend == TBackend::Postgres;
}
// Whether the backend tells which ledger columns compare by bytes, so that a pass keeps the
// ledger's lookups beside its own inserts.
inline bool KeepsLedgerLookups(TBackend backend) {
  return ReadsAhead(backend);
}
// Every row of `data` from where it stands, each value as text.
std::vector<std::vector<std::string>> RowsOf(TDataSet& data);
// How GoogleTest shows a backend parameter in test names and failures.
void PrintTo(TBackend backend, std::ostream* out);

class TTestDatabase {
 public:
  // Creates the database and runs the backend's schema; SQLite uses a unique temporary file, a
  // server a database of its own. For a server in a test already skipped for want of it, an
  // SQLite stand-in, so that the skipped test's fixture can still be built; otherwise raises
  // std::runtime_error.
  explicit TTestDatabase(TBackend backend = TBackend::Sqlite);
  // Closes and removes the database (and its WAL files).
  ~TTestDatabase();
  TTestDatabase(const TTestDatabase&) = delete;
  TTestDatabase& operator=(const TTestDatabase&) = delete;

  TBackend Backend() const { return FBackend; }
  // What OpenDatabase takes to reach this database: a file path, a URI or an ODBC target.
  const std::string& Target() const { return FTarget; }
  TDatabase& Database() { return *FDatabase; }

  // One or more statements, run whole by the database.
  void Run(std::string_view sql);
  // A fixture file (tests/fixtures/...) as a script of statements.
  void RunFile(const std::string& path);
  // Every row, every column in the data sets' text form (NULL as "").
  std::vector<std::vector<std::string>> Query(const std::string& sql);
  // A session on a second connection to the same database.
  // A session on a connection of its own, for the user "tester".
  std::unique_ptr<TkqDECoder> MakeSession();

 private:
  TBackend FBackend;
  std::string FTarget;
  std::unique_ptr<TDatabase> FDatabase;
  // The server database made for this test, dropped with it.
  std::string FPostgresName;
  std::string FMariadbName;
  // An SQLite file in place of an unreachable server, for a skipped test's fixture.
  bool FStandIn = false;
};

// The path of tests/fixtures/<name> in the source tree.
std::string FixturePath(const std::string& name);
// The schema script of a backend (app/schema/sqlite.sql, postgresql.sql, mariadb.sql).
std::string SchemaPath(TBackend backend);
// An ODBC connection string (or odbc:...) with its Database= set to `name`, added where it
// had none.
std::string WithOdbcDatabase(const std::string& target, const std::string& name);
// The whole content of a file; raises std::runtime_error naming it when it cannot be read.
std::string ReadTextFile(const std::string& path);
