// Lock waits on the test servers, as each server tells them.
#include "tests/support/ServerLockWait.h"

#include <stdexcept>
#include <string>

int ServerSessionId(TDatabase& db, TBackend backend) {
  const char* select = backend == TBackend::Mariadb ? "select connection_id() as SESSIONID"
                                                    : "select pg_backend_pid() as SESSIONID";
  if (backend == TBackend::Sqlite) throw std::runtime_error("SQLite has no server sessions");
  return std::stoi(db.Open(select)->FieldByName("SESSIONID").AsString());
}

bool SessionWaitsForALock(TTestDatabase& database, int session) {
  if (database.Backend() != TBackend::Mariadb) {
    return database.Query("select count(*) from pg_locks where not granted and pid = " +
                          std::to_string(session))[0][0] != "0";
  }
  // A transaction's part of the report starts with a line "---TRANSACTION ..." (or "---TRX"),
  // has a line "LOCK WAIT ..." while it waits, and names its session: "MariaDB thread id N, ...".
  const std::string report = database.Query("show engine innodb status")[0].at(2);
  const size_t named = report.find(" thread id " + std::to_string(session) + ",");
  if (named == std::string::npos) return false;
  const size_t start = report.rfind("\n---", named);
  if (start == std::string::npos) return false;
  return report.substr(start, named - start).find("\nLOCK WAIT") != std::string::npos;
}
