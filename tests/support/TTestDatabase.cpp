// Test databases: creation with the schema, fixture scripts, queries as text rows.
#include "tests/support/TTestDatabase.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/db/sqlite/TSqliteDatabase.h"
#include "tests/support/TUnreachableBackendSkip.h"
#ifdef VARNEX_HAVE_POSTGRESQL
#include "host/db/pg/PgConnInfo.h"
#include "host/db/pg/TPostgresDatabase.h"
#endif

namespace {

// The private test server (scripts/pg-test-server.sh); when it is set, PostgreSQL is tested.
constexpr const char* kPostgresUriVariable = "VARNEX_TEST_PG_URI";

std::string PostgresServer() {
  const char* uri = std::getenv(kPostgresUriVariable);
  return uri != nullptr ? uri : "";
}

}  // namespace

std::vector<TBackend> AvailableBackends() {
#ifndef VARNEX_HAVE_POSTGRESQL
  // A server was asked for: testing without it must not pass unnoticed.
  if (!PostgresServer().empty())
    throw std::runtime_error(std::string(kPostgresUriVariable) +
                             " is set but this build has no PostgreSQL support");
#endif
  const std::string reason = PostgresSkipReason();
  if (!reason.empty())
    TUnreachableBackendSkip::InstallOnce(BackendName(TBackend::Postgres), reason);
  return {TBackend::Sqlite, TBackend::Postgres};
}

std::string PostgresSkipReason() {
#ifndef VARNEX_HAVE_POSTGRESQL
  return "this build has no PostgreSQL support (libpq was not found)";
#else
  if (PostgresServer().empty())
    return std::string(kPostgresUriVariable) +
           " is not set: no PostgreSQL test server (scripts/pg-test-server.sh start)";
  return "";
#endif
}

std::string BackendName(TBackend backend) {
  return backend == TBackend::Sqlite ? "Sqlite" : "Postgres";
}

std::string FixturePath(const std::string& name) {
  return std::string(VARNEX_SOURCE_DIR) + "/tests/fixtures/" + name;
}

std::string SchemaPath(TBackend backend) {
  return std::string(VARNEX_SOURCE_DIR) + "/app/schema/" +
         (backend == TBackend::Sqlite ? "sqlite.sql" : "postgresql.sql");
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

// A temporary file of our own; SQLite takes an empty file as an empty database.
std::string MakeTemporaryFile() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "varnex-test-XXXXXX.sqlite").string();
  int fd = mkstemps(pattern.data(), 7);
  if (fd < 0) throw std::runtime_error("cannot create a temporary database file " + pattern);
  close(fd);
  return pattern;
}

}  // namespace

TTestDatabase::TTestDatabase(TBackend backend) : FBackend(backend) {
  if (backend == TBackend::Postgres && testing::Test::IsSkipped() &&
      !PostgresSkipReason().empty()) {
    // The test was skipped as it started, and its body never runs; only its fixture is still
    // built. An SQLite stand-in lets the members made from this database be built too.
    FTarget = MakeTemporaryFile();
    FDatabase = OpenSqliteDatabase(FTarget);
    RunFile(SchemaPath(TBackend::Sqlite));
    FStandIn = true;
    return;
  }
  if (backend == TBackend::Postgres) {
#ifdef VARNEX_HAVE_POSTGRESQL
    std::string server = PostgresServer();
    if (server.empty())
      throw std::runtime_error(std::string("TTestDatabase: set ") + kPostgresUriVariable +
                               " (scripts/pg-test-server.sh start) to test PostgreSQL");
    static int created = 0;
    FPostgresName = "varnex_test_" + std::to_string(getpid()) + "_" + std::to_string(++created);
    OpenPostgresDatabase(ReadTarget(server))->Execute("create database " + FPostgresName);
    FTarget = WithDatabaseName(server, FPostgresName);
    FDatabase = OpenDatabase(FTarget);
    RunFile(SchemaPath(backend));
    return;
#else
    throw std::runtime_error("TTestDatabase: this build has no PostgreSQL support");
#endif
  }
  FTarget = MakeTemporaryFile();
  FDatabase = OpenSqliteDatabase(FTarget);
  RunFile(SchemaPath(backend));
}

TTestDatabase::~TTestDatabase() {
  FDatabase.reset();
#ifdef VARNEX_HAVE_POSTGRESQL
  if (!FPostgresName.empty()) {
    try {
      // Sessions a test left open must not keep the database alive.
      OpenPostgresDatabase(ReadTarget(PostgresServer()))
          ->Execute("drop database if exists " + FPostgresName + " with (force)");
    } catch (const std::exception&) {
      // The server is private to the run and goes away with it.
    }
  }
#endif
  if ((FBackend == TBackend::Sqlite || FStandIn) && !FTarget.empty()) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-repost.lock"}) {
      std::filesystem::remove(FTarget + suffix, ignored);
    }
  }
}

void TTestDatabase::Run(std::string_view sql) {
  FDatabase->Execute(std::string(sql));
  // In before anyone reads them, on this connection or another.
  FDatabase->Flush();
}

void TTestDatabase::RunFile(const std::string& path) {
  Run(ReadTextFile(path));
}

std::vector<std::vector<std::string>> TTestDatabase::Query(const std::string& sql) {
  std::unique_ptr<TDataSet> data = FDatabase->Open(sql);
  std::vector<std::vector<std::string>> rows;
  for (; !data->Eof(); data->Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < data->FieldCount(); ++i) row.push_back(TField(*data, i).AsString());
    rows.push_back(std::move(row));
  }
  return rows;
}

std::unique_ptr<TkqDECoder> TTestDatabase::MakeSession() {
  auto session = std::make_unique<TkqDECoder>(OpenDatabase(FTarget));
  // The host starts no window without a user.
  session->SetUserId("tester");
  return session;
}

void PrintTo(TBackend backend, std::ostream* out) {
  *out << BackendName(backend);
}
