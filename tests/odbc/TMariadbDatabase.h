// A database of its own on the MariaDB test server for each test, dropped with it. The server is
// the one VARNEX_TEST_MARIADB_TARGET names (scripts/test.sh starts one and sets it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/db/TDatabase.h"

using TRows = std::vector<std::vector<std::string>>;

// Why the MariaDB tests cannot run, or "" when they can.
std::string OdbcServerSkipReason();

class TMariadbDatabase {
 public:
  // Creates an empty database; raises EDatabaseError when the server cannot be reached.
  TMariadbDatabase();
  ~TMariadbDatabase();
  TMariadbDatabase(const TMariadbDatabase&) = delete;
  TMariadbDatabase& operator=(const TMariadbDatabase&) = delete;

  // The odbc: target of this database.
  const std::string& Target() const { return FTarget; }
  TDatabase& Database() { return *FDatabase; }
  // Another session on the same database.
  std::unique_ptr<TDatabase> Open() const;
  // Every row of a select, every value as the data set's text.
  TRows Query(const std::string& sql) { return QueryOn(*FDatabase, sql); }
  static TRows QueryOn(TDatabase& database, const std::string& sql);

 private:
  std::string FName;
  std::string FTarget;
  std::unique_ptr<TDatabase> FDatabase;
};

#define SKIP_WITHOUT_MARIADB()                                                             \
  do {                                                                                     \
    if (const std::string why = OdbcServerSkipReason(); !why.empty()) GTEST_SKIP() << why; \
  } while (false)
