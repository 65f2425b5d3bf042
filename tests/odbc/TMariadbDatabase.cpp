// The server's target names the database erp; each test's names one made for it instead.
#include "tests/odbc/TMariadbDatabase.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "platform/TDataSet.h"

namespace {

// Gives each test a database of its own: the constructor connects through the server's target,
// creates a uniquely named database and opens a session on it, and the destructor closes that
// session and drops the database. An unset variable reads as an empty target, which the skip
// reason reports, so that check comes before constructing.
std::string ServerTarget() {
  const char* target = std::getenv("VARNEX_TEST_MARIADB_TARGET");
  return target == nullptr ? "" : target;
}

// `target` with its Database= part (any case) replaced by `name`.
std::string WithDatabase(const std::string& target, const std::string& name) {
  std::string result;
  size_t start = 0;
  while (start <= target.size()) {
    // The last part has no ';' after it: find gives npos, min cuts it to the size, and start then
    // passes the end.
    const size_t end = std::min(target.find(';', start), target.size());
    const std::string part = target.substr(start, end - start);
    std::string lower;
    for (char c : part) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!part.empty() && !lower.starts_with("database=")) result += part + ";";
    start = end + 1;
  }
  return result + "Database=" + name;
}

}  // namespace

std::string OdbcServerSkipReason() {
#ifndef VARNEX_HAVE_ODBC
  return "this build has no ODBC support (unixODBC's development files were not found)";
#else
  if (ServerTarget().empty())
    return "VARNEX_TEST_MARIADB_TARGET is not set (scripts/test.sh starts a MariaDB server and "
           "sets it)";
  return "";
#endif
}

TMariadbDatabase::TMariadbDatabase() {
  static std::atomic<int> made{0};
  // The process id keeps parallel runs apart, the counter the databases within one:
  // varnex_t4711_1, then varnex_t4711_2.
  FName = "varnex_t" + std::to_string(getpid()) + "_" + std::to_string(++made);
  const std::unique_ptr<TDatabase> server = OpenDatabase(ServerTarget(), TOpenMode::MustExist);
  server->Execute("drop database if exists " + FName);
  // Under this collation case and trailing spaces count: 'a', 'A' and 'a ' are three different
  // keys.
  server->Execute("create database " + FName + " character set utf8mb4 collate utf8mb4_nopad_bin");
  FTarget = WithDatabase(ServerTarget(), FName);
  // Open reads FTarget, so it must be set first.
  FDatabase = Open();
}

TMariadbDatabase::~TMariadbDatabase() {
  // Closed before the drop, which would wait for locks an open transaction here still holds.
  FDatabase.reset();
  try {
    OpenDatabase(ServerTarget(), TOpenMode::MustExist)->Execute("drop database if exists " + FName);
  } catch (const std::exception&) {
    // Gone with the test server at the end of the run.
  }
}

std::unique_ptr<TDatabase> TMariadbDatabase::Open() const {
  return OpenDatabase(FTarget, TOpenMode::MustExist);
}

TRows TMariadbDatabase::QueryOn(TDatabase& database, const std::string& sql) {
  TRows rows;
  for (std::unique_ptr<TDataSet> found = database.Open(sql); !found->Eof(); found->Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < found->FieldCount(); ++i) row.push_back(TField(*found, i).AsString());
    rows.push_back(std::move(row));
  }
  return rows;
}
