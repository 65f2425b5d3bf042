// Test databases: creation with the schema, fixture scripts, queries as text rows.
#include "tests/support/TTestDatabase.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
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

// The private MariaDB server (scripts/mariadb-test-server.sh): an ODBC target of its database.
constexpr const char* kMariadbTargetVariable = "VARNEX_TEST_MARIADB_TARGET";

std::string MariadbServer() {
  const char* target = std::getenv(kMariadbTargetVariable);
  return target != nullptr ? target : "";
}

// A build's choice, not the environment's, so that the list of tests stays one per build.
#ifdef VARNEX_TEST_MARIADB
constexpr bool kMariadbListed = true;
#else
constexpr bool kMariadbListed = false;
#endif
#ifdef VARNEX_TEST_PG_ODBC
constexpr bool kPostgresOdbcListed = true;
#else
constexpr bool kPostgresOdbcListed = false;
#endif

// The value of `key` in a URI's query ("" where it has none).
std::string QueryValue(const std::string& uri, std::string_view key) {
  const size_t query = uri.find('?');
  if (query == std::string::npos) return "";
  for (size_t at = query + 1; at < uri.size();) {
    const size_t end = std::min(uri.find('&', at), uri.size());
    const std::string_view param = std::string_view(uri).substr(at, end - at);
    if (param.size() > key.size() && param.starts_with(key) && param[key.size()] == '=')
      return std::string(param.substr(key.size() + 1));
    at = end + 1;
  }
  return "";
}

// The test server's database `name` through PostgreSQL's ODBC driver, from the server's URI
// (postgresql://user@/db?host=DIR&port=N, as scripts/pg-test-server.sh prints it). The driver
// takes a socket's folder for a host as the client library does.
std::string PostgresOdbcTarget(const std::string& uri, const std::string& name) {
  const size_t scheme = uri.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t at = uri.find('@', start);
  const std::string user = at == std::string::npos ? "postgres" : uri.substr(start, at - start);
  std::string host = QueryValue(uri, "host");
  if (host.empty() && at != std::string::npos)
    host = uri.substr(at + 1, uri.find_first_of("/:?", at + 1) - at - 1);
  std::string port = QueryValue(uri, "port");
  if (port.empty()) port = "5432";
  return "odbc:Driver=PostgreSQL Unicode;Server=" + host + ";Port=" + port + ";Database=" + name +
         ";UID=" + user;
}

}  // namespace

std::vector<TBackend> AvailableBackends() {
#ifndef VARNEX_HAVE_POSTGRESQL
  // A server was asked for: testing without it must not pass unnoticed.
  if (!PostgresServer().empty())
    throw std::runtime_error(std::string(kPostgresUriVariable) +
                             " is set but this build has no PostgreSQL support");
#endif
  std::vector<TBackend> backends = {TBackend::Sqlite, TBackend::Postgres};
#ifndef VARNEX_HAVE_ODBC
  if (kMariadbListed && !MariadbServer().empty())
    throw std::runtime_error(std::string(kMariadbTargetVariable) +
                             " is set but this build has no ODBC support");
#endif
  if (kMariadbListed) backends.push_back(TBackend::Mariadb);
  if (kPostgresOdbcListed) backends.push_back(TBackend::PostgresOdbc);
  for (const TBackend backend : backends) {
    const std::string reason = SkipReason(backend);
    if (!reason.empty()) TUnreachableBackendSkip::InstallOnce(BackendName(backend), reason);
  }
  return backends;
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

std::string MariadbSkipReason() {
#ifndef VARNEX_HAVE_ODBC
  return "this build has no ODBC support (unixODBC was not found)";
#else
  if (MariadbServer().empty())
    return std::string(kMariadbTargetVariable) +
           " is not set: no MariaDB test server (scripts/mariadb-test-server.sh start)";
  return "";
#endif
}

std::string SkipReason(TBackend backend) {
  switch (backend) {
    case TBackend::Postgres:
      return PostgresSkipReason();
    case TBackend::PostgresOdbc:
#ifndef VARNEX_HAVE_ODBC
      return "this build has no ODBC support (unixODBC was not found)";
#else
      return PostgresSkipReason();
#endif
    case TBackend::Mariadb:
      return MariadbSkipReason();
    case TBackend::Sqlite:
      break;
  }
  return "";
}

std::string BackendName(TBackend backend) {
  switch (backend) {
    case TBackend::Postgres:
      return "Postgres";
    case TBackend::Mariadb:
      return "Mariadb";
    case TBackend::PostgresOdbc:
      return "PostgresOdbc";
    case TBackend::Sqlite:
      break;
  }
  return "Sqlite";
}

std::string FixturePath(const std::string& name) {
  return std::string(VARNEX_SOURCE_DIR) + "/tests/fixtures/" + name;
}

std::string SchemaPath(TBackend backend) {
  const char* file = "sqlite.sql";
  if (backend == TBackend::Postgres || backend == TBackend::PostgresOdbc) file = "postgresql.sql";
  if (backend == TBackend::Mariadb) file = "mariadb.sql";
  return std::string(VARNEX_SOURCE_DIR) + "/app/schema/" + file;
}

std::string WithOdbcDatabase(const std::string& target, const std::string& name) {
  // Keys compare without regard to case and stand first or after a ';'.
  constexpr std::string_view key = "database=";
  for (size_t at = 0; at < target.size(); ++at) {
    if (at > 0 && target[at - 1] != ';' && target[at - 1] != ':') continue;
    if (target.size() - at < key.size()) break;
    bool same = true;
    for (size_t i = 0; i < key.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(target[at + i])) == key[i];
    if (!same) continue;
    const size_t value = at + key.size();
    const size_t end = target.find(';', value);
    return target.substr(0, value) + name + (end == std::string::npos ? "" : target.substr(end));
  }
  const bool needsSeparator = !target.empty() && target.back() != ';' && target.back() != ':';
  return target + (needsSeparator ? ";" : "") + "Database=" + name;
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
  if (backend != TBackend::Sqlite && testing::Test::IsSkipped() && !SkipReason(backend).empty()) {
    // The test was skipped as it started, and its body never runs; only its fixture is still
    // built. An SQLite stand-in lets the members made from this database be built too.
    FTarget = MakeTemporaryFile();
    FDatabase = OpenSqliteDatabase(FTarget);
    RunFile(SchemaPath(TBackend::Sqlite));
    FStandIn = true;
    return;
  }
  if (backend == TBackend::Postgres || backend == TBackend::PostgresOdbc) {
#ifdef VARNEX_HAVE_POSTGRESQL
    std::string server = PostgresServer();
    if (server.empty())
      throw std::runtime_error(std::string("TTestDatabase: set ") + kPostgresUriVariable +
                               " (scripts/pg-test-server.sh start) to test PostgreSQL");
    static int created = 0;
    FPostgresName = "varnex_test_" + std::to_string(getpid()) + "_" + std::to_string(++created);
    OpenPostgresDatabase(ReadTarget(server))->Execute("create database " + FPostgresName);
    FTarget = backend == TBackend::Postgres ? WithDatabaseName(server, FPostgresName)
                                            : PostgresOdbcTarget(server, FPostgresName);
#ifndef VARNEX_HAVE_ODBC
    // Without the backend the target would be taken for an SQLite file name.
    if (backend == TBackend::PostgresOdbc)
      throw std::runtime_error("TTestDatabase: this build has no ODBC support");
#endif
    FDatabase = OpenDatabase(FTarget, TOpenMode::MustExist);
    RunFile(SchemaPath(backend));
    return;
#else
    throw std::runtime_error("TTestDatabase: this build has no PostgreSQL support");
#endif
  }
  if (backend == TBackend::Mariadb) {
#ifdef VARNEX_HAVE_ODBC
    const std::string server = MariadbServer();
    if (server.empty())
      throw std::runtime_error(std::string("TTestDatabase: set ") + kMariadbTargetVariable +
                               " (scripts/mariadb-test-server.sh start) to test MariaDB");
    static int created = 0;
    FMariadbName = "varnex_test_" + std::to_string(getpid()) + "_" + std::to_string(++created);
    OpenDatabase(server, TOpenMode::MustExist)
        ->Execute("create database " + FMariadbName +
                  " character set utf8mb4 collate utf8mb4_nopad_bin");
    FTarget = WithOdbcDatabase(server, FMariadbName);
    FDatabase = OpenDatabase(FTarget, TOpenMode::MustExist);
    RunFile(SchemaPath(backend));
    return;
#else
    // Without the backend the target would be taken for an SQLite file name.
    throw std::runtime_error("TTestDatabase: this build has no ODBC support");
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
#ifdef VARNEX_HAVE_ODBC
  if (!FMariadbName.empty()) {
    try {
      OpenDatabase(MariadbServer(), TOpenMode::MustExist)
          ->Execute("drop database if exists " + FMariadbName);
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

std::vector<std::vector<std::string>> RowsOf(TDataSet& data) {
  std::vector<std::vector<std::string>> rows;
  for (; !data.Eof(); data.Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < data.FieldCount(); ++i) row.push_back(TField(data, i).AsString());
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::vector<std::string>> TTestDatabase::Query(const std::string& sql) {
  return RowsOf(*FDatabase->Open(sql));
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
