// A fresh database with the suite's schema for one test, on a chosen backend.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

enum class TBackend { Sqlite, Postgres };

// Every backend, whatever the environment, so that the list of tests a binary shows (and the
// one CTest keeps from it) never depends on how it was first listed. Where PostgreSQL cannot be
// reached (VARNEX_TEST_PG_URI unset, or a build without libpq) its tests are skipped with the
// reason as they start (TUnreachableBackendSkip), so a run shows what it did not test. Raises
// std::runtime_error when a server is given to a build that cannot use it.
std::vector<TBackend> AvailableBackends();
// Why PostgreSQL cannot be tested in this run, or "" when it can.
std::string PostgresSkipReason();
// "Sqlite" or "Postgres", fit for a parameterised test's name.
std::string BackendName(TBackend backend);
// How GoogleTest shows a backend parameter in test names and failures.
void PrintTo(TBackend backend, std::ostream* out);

class TTestDatabase {
 public:
  // Creates the database and runs the backend's schema; SQLite uses a unique temporary file.
  // For PostgreSQL in a test already skipped for want of a server, an SQLite stand-in, so that
  // the skipped test's fixture can still be built; otherwise raises std::runtime_error.
  explicit TTestDatabase(TBackend backend = TBackend::Sqlite);
  // Closes and removes the database (and its WAL files).
  ~TTestDatabase();
  TTestDatabase(const TTestDatabase&) = delete;
  TTestDatabase& operator=(const TTestDatabase&) = delete;

  TBackend Backend() const { return FBackend; }
  // What OpenDatabase takes to reach this database: a file path or a URI.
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
  // An SQLite file in place of an unreachable server, for a skipped test's fixture.
  bool FStandIn = false;
};

// The path of tests/fixtures/<name> in the source tree.
std::string FixturePath(const std::string& name);
// The schema script of a backend (app/schema/sqlite.sql, app/schema/postgresql.sql).
std::string SchemaPath(TBackend backend);
// The whole content of a file; raises std::runtime_error naming it when it cannot be read.
std::string ReadTextFile(const std::string& path);
