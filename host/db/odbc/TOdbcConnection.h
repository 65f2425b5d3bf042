// One ODBC connection: its environment, its session's settings, its statements and its
// transaction mode. Everything the backend sends goes through one of these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
  // Run, and run again at the start of every session Renew opens (the session's settings).
  void RunOnEverySession(const std::string& sql);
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

  // The session is gone: nothing can be sent on it any more. The next statement renews it
  // where nothing went with it: no transaction open, nothing held (HoldOnSession).
  bool Broken() const { return FBroken; }
  // A session gone is replaced by a new one of the same target and settings, with nothing of
  // the old one's (its transaction, its statements, what it held). Raises EDatabaseError, still
  // broken, when the server cannot be reached.
  void Renew();
  // Which session the connection is on: a statement of an earlier one cannot be used on this.
  uint64_t Session() const { return FSession; }
  // What this session holds that goes with it, so that its errors begin with the loss
  // ("the ledger's lock was lost: ..."); empty for nothing.
  void HoldOnSession(std::string what) { FHeld = std::move(what); }

  // Raises EDatabaseError for a call that failed on `handle`, naming `sql`; nothing for success.
  void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const std::string& sql);

 private:
  // A new session on FEnvironment, with the connection string that was given.
  TOdbcConnectionHandle Connect();
  // Renews a broken session that may be, else refuses it (RefuseBroken).
  void Reach(const std::string& sql);
  void RefuseBroken(const std::string& sql) const;
  // A statement of `sql` on this session, started by SQLExecDirectW or SQLPrepareW.
  TOdbcStatement Statement(const std::string& sql,
                           SQLRETURN (*start)(SQLHSTMT, SQLWCHAR*, SQLINTEGER));
  void SetAutocommit(bool on, const std::string& sql);

  std::string FConnectionString;
  std::string FShown;
  TOdbcEnvironment FEnvironment;
  // Ended sessions' handles, kept while statements allocated on them may still be freed.
  std::vector<TOdbcConnectionHandle> FEnded;
  TOdbcConnectionHandle FConnection;
  std::vector<std::string> FSetup;
  uint64_t FSession = 0;
  std::string FDbmsName;
  bool FUtf8Bytes = false;
  bool FInTransaction = false;
  bool FBroken = false;
  std::string FHeld;
};
