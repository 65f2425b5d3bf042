// Lock waits on the test servers, as each server tells them.
#include "tests/support/ServerLockWait.h"

#include <stdexcept>
#include <vector>

#include "host/db/ServerTarget.h"
#ifdef VARNEX_HAVE_ODBC
#include <sql.h>
#include <sqlext.h>

#include "host/db/odbc/OdbcText.h"
#include "host/db/odbc/TOdbcConnection.h"
#include "host/db/odbc/TOdbcDatabase.h"
#endif

int ServerSessionId(TDatabase& db, TBackend backend) {
  const char* select = backend == TBackend::Mariadb ? "select connection_id() as SESSIONID"
                                                    : "select pg_backend_pid() as SESSIONID";
  if (backend == TBackend::Sqlite) throw std::runtime_error("SQLite has no server sessions");
  return std::stoi(db.Open(select)->FieldByName("SESSIONID").AsString());
}

// Just one of the two sessions is opened, and WaitsFor tells the servers apart by whether FMariadb
// is set.
TLockWaitWatch::TLockWaitWatch(const std::string& target, TBackend backend) : FBackend(backend) {
  if (backend == TBackend::Mariadb) {
#ifdef VARNEX_HAVE_ODBC
    FMariadb = OpenOdbcSession(ReadTarget(target));
#else
    throw std::runtime_error("a build without ODBC cannot reach " + target);
#endif
  } else {
    FDatabase = OpenDatabase(target, TOpenMode::MustExist);
  }
}

TLockWaitWatch::~TLockWaitWatch() = default;

std::string TLockWaitWatch::WaitsFor(int session) {
  if (!FMariadb) {
    // PostgreSQL lists a lock being waited for as a row not granted. The count comes back as one
    // row even when there are none, so the field can be read without a check for an empty result.
    const std::unique_ptr<TDataSet> rows = FDatabase->Open(
        "select count(*) from pg_locks where not granted and pid = " + std::to_string(session));
    return TField(*rows, 0).AsString() != "0" ? "a lock" : "";
  }
#ifndef VARNEX_HAVE_ODBC
  return "";
#else
  const char* sql = "show engine innodb status";
  TOdbcStatement statement = FMariadb->Execute(sql);
  const SQLRETURN fetched = SQLFetch(statement.Get());
  FMariadb->Check(fetched, SQL_HANDLE_STMT, statement.Get(), sql);
  if (fetched == SQL_NO_DATA) return "";
  std::string report;
  std::vector<SQLWCHAR> buffer(4096);
  for (;;) {
    SQLLEN length = 0;
    // Column 3 holds the report text. Each further call on the same column goes on where the last
    // one stopped.
    const SQLRETURN got =
        SQLGetData(statement.Get(), 3, SQL_C_WCHAR, buffer.data(),
                   static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &length);
    if (got == SQL_NO_DATA) break;
    FMariadb->Check(got, SQL_HANDLE_STMT, statement.Get(), sql);
    if (length == SQL_NULL_DATA) break;
    // The driver ends each piece with a null, which takes one unit of the buffer.
    const size_t whole = buffer.size() - 1;
    // The length counts the bytes still left before this call, not those delivered, so it is
    // capped. With two-byte units, 10000 characters report 20000 bytes and yield 4095, then 4095,
    // then 1810.
    const size_t chars =
        length == SQL_NO_TOTAL || static_cast<size_t>(length) / sizeof(SQLWCHAR) > whole
            ? whole
            : static_cast<size_t>(length) / sizeof(SQLWCHAR);
    report += Utf8Text(buffer.data(), chars);
    // A cut piece returns SQL_SUCCESS_WITH_INFO, so plain success marks the last one.
    if (got == SQL_SUCCESS) break;
  }
  // A transaction's part of the report starts with a line "---TRANSACTION ..." (or "---TRX"),
  // has a line "LOCK WAIT ..." while it waits, and names its session: "MariaDB thread id N, ...";
  // the lock it waits for follows the line "... FOR THIS LOCK TO BE GRANTED:".
  const size_t named = report.find(" thread id " + std::to_string(session) + ",");
  if (named == std::string::npos) return "";
  const size_t start = report.rfind("\n---", named);
  if (start == std::string::npos) return "";
  if (report.substr(start, named - start).find("\nLOCK WAIT") == std::string::npos) return "";
  const std::string granted = "FOR THIS LOCK TO BE GRANTED:\n";
  const size_t next = report.find("\n---TRANSACTION", named);
  const size_t lock = report.find(granted, named);
  // A lock line past the next transaction's start belongs to that transaction. This session still
  // waits, so the answer must not be empty, or Waits would return false.
  if (lock == std::string::npos || (next != std::string::npos && lock > next)) return "a lock";
  const size_t from = lock + granted.size();
  // If no line break follows, the count is still large enough to take the rest of the report.
  return report.substr(from, report.find('\n', from) - from);
#endif
}

bool TLockWaitWatch::Waits(int session) {
  return !WaitsFor(session).empty();
}
