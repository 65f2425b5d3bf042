// One libpq connection in autocommit, with the statements it has prepared.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "host/db/pg/TPgResult.h"

class TPgConnection {
 public:
  // Connects and sets the session up (standard_conforming_strings, UTF8, shortest floats).
  // `described` is the masked target shown in messages; `secret` is scrubbed from them.
  TPgConnection(const std::string& target, std::string described, std::string secret);
  ~TPgConnection();
  TPgConnection(const TPgConnection&) = delete;
  TPgConnection& operator=(const TPgConnection&) = delete;

  // Runs the statement to its end; returns the last result (rows fetched whole).
  TPgResult Run(const std::string& sql);
  // Runs the statement unprepared; its errors name `shown`, the statement the caller gave.
  TPgResult RunAs(const std::string& sql, const std::string& shown);
  // Sends the statement in single-row mode and returns its first result: a row, the end of
  // an empty result, or a command's status. Raises for an error.
  TPgResult StartStream(const std::string& sql);
  // The next result of the stream; null once the stream is over. Raises for an error.
  TPgResult NextInStream(const std::string& sql);
  // Ends a stream that is not read to its end, cancelling the statement when much is left.
  void AbandonStream();

  bool Broken() const { return PQstatus(FHandle) != CONNECTION_OK; }
  // Inside a transaction block that a caller opened with "begin".
  bool InTransaction() const {
    PGTransactionStatusType status = PQtransactionStatus(FHandle);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
  }
  bool InFailedTransaction() const { return PQtransactionStatus(FHandle) == PQTRANS_INERROR; }

  // Cursors read selects inside a transaction, where the connection cannot stream one. They
  // end with their transaction, so those given up are closed only while it lasts.
  std::string DeclareCursor(const std::string& select, const std::string& shown);
  int CursorGeneration() const { return FCursorGeneration; }
  void CloseCursorLater(std::string name, int generation);
  // A transaction began or ended: its cursors are gone.
  void ForgetCursors();

  // Set while a data set streams from this connection: nothing else may use it then.
  bool Leased = false;

 private:
  // Sends prepared when the statement's shape allows it; returns whether it did.
  bool Send(const std::string& sql);
  bool SendPrepared(const std::string& sql);
  // The first result after a send; an error is returned (the rest read) for the caller.
  TPgResult FirstInStream(const std::string& sql);
  void Forget(const std::string& sql);
  TPgResult ReadAll(TPgResult* error);
  [[noreturn]] void Raise(const PGresult* result, const std::string& sql) const;
  [[noreturn]] void RaiseConnection(const std::string& what, const std::string& sql) const;

  PGconn* FHandle = nullptr;
  std::string FDescribed;
  std::string FSecret;
  // Statement shape (literals as $n) -> prepared statement name; "" when it does not prepare.
  std::unordered_map<std::string, std::string> FPrepared;
  int FPreparedCount = 0;
  int FCursorCount = 0;
  int FCursorGeneration = 0;
  std::vector<std::string> FCursorsToClose;
};
