// Lock waits on the test servers, as each server tells them.
#include "tests/support/ServerLockWait.h"

#include <memory>
#include <stdexcept>
#include <string>

int ServerSessionId(TDatabase& db, TBackend backend) {
  const char* select = backend == TBackend::Mariadb ? "select connection_id() as SESSIONID"
                                                    : "select pg_backend_pid() as SESSIONID";
  if (backend == TBackend::Sqlite) throw std::runtime_error("SQLite has no server sessions");
  return std::stoi(db.Open(select)->FieldByName("SESSIONID").AsString());
}

namespace {

// The first row's `column`-th value of a select.
std::string FirstValue(TDatabase& db, const std::string& sql, int column) {
  const std::unique_ptr<TDataSet> rows = db.Open(sql);
  return rows->Eof() ? std::string() : TField(*rows, column).AsString();
}

}  // namespace

bool SessionWaitsForALock(TDatabase& asker, TBackend backend, int session) {
  if (backend != TBackend::Mariadb) {
    return FirstValue(asker,
                      "select count(*) from pg_locks where not granted and pid = " +
                          std::to_string(session),
                      0) != "0";
  }
  // A transaction's part of the report starts with a line "---TRANSACTION ..." (or "---TRX"),
  // has a line "LOCK WAIT ..." while it waits, and names its session: "MariaDB thread id N, ...".
  const std::string report = FirstValue(asker, "show engine innodb status", 2);
  const size_t named = report.find(" thread id " + std::to_string(session) + ",");
  if (named == std::string::npos) return false;
  const size_t start = report.rfind("\n---", named);
  if (start == std::string::npos) return false;
  return report.substr(start, named - start).find("\nLOCK WAIT") != std::string::npos;
}
