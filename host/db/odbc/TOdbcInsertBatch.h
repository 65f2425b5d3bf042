// Single-row inserts into one table, sent as one multi-row insert, or where every value is a
// quoted text as one prepared insert with arrays of parameters: a round trip for many rows.
// A failed batch is sent again row by row, so that a failure names the row's own insert.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/db/odbc/TOdbcHandle.h"

class TOdbcConnection;

class TOdbcInsertBatch {
 public:
  explicit TOdbcInsertBatch(TOdbcConnection& connection) : FConnection(connection) {}

  // Takes `sql` into the batch when it is an "insert into T (columns) values (...)" of one row;
  // false, taking nothing, for any other statement. A batch of other columns is sent first.
  bool Add(const std::string& sql);
  // Sends what is kept. Raises EDatabaseError, deferred, naming the first insert that failed;
  // those kept after it are not sent.
  void Send();
  bool Empty() const { return FStatements.empty(); }
  // Forgets what is kept without sending it (the transaction it was for has ended).
  void Drop();
  // Lets the statements prepared so far go, so that a table of the same name made or dropped
  // meanwhile (a private copy) is looked up afresh.
  void ForgetPrepared() { FPrepared.clear(); }

 private:
  bool SendBound(const std::vector<std::string>& statements);

  TOdbcConnection& FConnection;
  std::string FPrefix;  // "insert into T (columns) values ", the same for each statement kept
  std::vector<std::string> FStatements;
  size_t FLength = 0;
  std::vector<std::string> FValues;  // unquoted, a row's after another's
  // By prefix: the insert of one row of parameters, prepared once.
  std::unordered_map<std::string, TOdbcStatement> FPrepared;
  uint64_t FPreparedSession = 0;  // TOdbcConnection::Session of FPrepared
};
