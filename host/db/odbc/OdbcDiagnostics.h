// What a driver said about a failed call, as the job's errors tell it.
#pragma once

#include <sql.h>

#include <string>

struct TOdbcDiagnostics {
  // "[driver] message (SQLSTATE 42S02)", one line per record; the first record's state.
  std::string Message;
  std::string State;
  SQLINTEGER NativeError = 0;
  // The connection is gone (a communication failure, the server went away): nothing more can
  // be sent on it.
  bool ConnectionLost() const;
};

TOdbcDiagnostics ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);
