// One ODBC connection: its environment, its session's settings, its statements and its
// transaction mode. Everything the backend sends goes through one of these.
#pragma once

#include <string>

#include "host/db/odbc/TOdbcHandle.h"

class TOdbcConnection {
 public:
  // Connects without prompting; `shown` names the target in errors (its password masked).
  // Raises EDatabaseError saying what the driver answered.
  TOdbcConnection(const std::string& connectionString, std::string shown);
  TOdbcConnection(const TOdbcConnection&) = delete;
  TOdbcConnection& operator=(const TOdbcConnection&) = delete;

  const std::string& Shown() const { return FShown; }
  // What the driver calls the server ("MariaDB", "PostgreSQL", ...).
  const std::string& DbmsName() const { return FDbmsName; }

  // A statement run to its end, its results read and thrown away.
  void Run(const std::string& sql);
  // A statement executed, its results left to read from the handle returned.
  TOdbcStatement Execute(const std::string& sql);
  // A statement prepared on the server, to be executed with parameters bound to it.
  TOdbcStatement Prepare(const std::string& sql);
  // The first column of the first row, as text ("" where there is none or it is NULL).
  std::string Value(const std::string& sql);
  // One column of the row `statement` stands on, as UTF-8; `null` tells a NULL from "".
  std::string ReadText(SQLHANDLE statement, SQLUSMALLINT column, const std::string& sql,
                       bool& null);

  // The session's character set is utf8mb4 both ways: from now on values are read as the
  // server's own UTF-8 bytes, with nothing converted. Statements still go wide: the driver
  // manager would widen narrow text byte by byte, as Latin-1.
  void ReadUtf8Bytes() { FUtf8Bytes = true; }
  bool Utf8Bytes() const { return FUtf8Bytes; }

  // Autocommit off begins a transaction at the next statement; EndTransaction ends it and
  // turns autocommit back on.
  void BeginTransaction();
  void EndTransaction(bool commit);
  bool InTransaction() const { return FInTransaction; }

  // The session is gone: nothing can be sent on it any more.
  bool Broken() const { return FBroken; }
  // What this session holds that goes with it, so that its errors begin with the loss
  // ("the ledger's lock was lost: ..."); empty for nothing.
  void HoldOnSession(std::string what) { FHeld = std::move(what); }

  // Raises EDatabaseError for a call that failed on `handle`, naming `sql`; nothing for success.
  void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const std::string& sql);

 private:
  void RefuseBroken(const std::string& sql) const;
  void SetAutocommit(bool on, const std::string& sql);

  std::string FShown;
  TOdbcEnvironment FEnvironment;
  TOdbcConnectionHandle FConnection;
  std::string FDbmsName;
  bool FUtf8Bytes = false;
  bool FInTransaction = false;
  bool FBroken = false;
  std::string FHeld;
};
