// The records of SQLGetDiagRec, read through the wide call as all text is.
#include "host/db/odbc/OdbcDiagnostics.h"

#include <sqlext.h>

#include <vector>

#include "host/db/odbc/OdbcText.h"
#include "platform/TextCase.h"

bool TOdbcDiagnostics::ConnectionLost() const {
  // MariaDB's client errors for a server gone away or a lost connection.
  if (State.starts_with("08") || NativeError == 2006 || NativeError == 2013) return true;
  // PostgreSQL ended the session: an administrator's (pg_terminate_backend), or its shutdown.
  if (State == "57P01" || State == "57P02" || State == "57P03") return true;
  // Either driver tells a connection it found gone as a general error too, in words only
  // (MariaDB's "Write error: Broken pipe" on a socket the server closed).
  if (State != "HY000") return false;
  const std::string text = LowerText(Message);
  for (const char* lost : {"connection dead", "server closed the connection", "no connection to",
                           "connection was lost", "lost connection", "connection has been lost",
                           "terminating connection", "could not send", "could not receive",
                           "broken pipe", "server has gone away", "connection reset"}) {
    if (text.find(lost) != std::string::npos) return true;
  }
  return false;
}

TOdbcDiagnostics ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
  TOdbcDiagnostics diagnostics;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<SQLWCHAR> text(1024);
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, text.data(),
                                        static_cast<SQLSMALLINT>(text.size()), &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    const std::string stateText = Utf8Text(state, 5);
    const size_t shown =
        std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), text.size() - 1);
    if (record == 1) {
      diagnostics.State = stateText;
      diagnostics.NativeError = native;
    } else {
      diagnostics.Message += "\n";
    }
    diagnostics.Message += Utf8Text(text.data(), shown) + " (SQLSTATE " + stateText + ")";
  }
  if (diagnostics.Message.empty()) diagnostics.Message = "the driver gave no reason";
  return diagnostics;
}
