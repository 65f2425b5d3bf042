// Every call goes through the W functions with UTF-16 text, so that what reaches the server is
// the job's UTF-8 whatever code page a driver would assume for the narrow calls; except values
// read on a session known to be utf8mb4 both ways, which come as the bytes they are and spare
// the driver a conversion of every value (most of a run's time in the driver otherwise).
#include "host/db/odbc/TOdbcConnection.h"

#include <algorithm>

#include "host/db/odbc/OdbcDiagnostics.h"
#include "host/db/odbc/OdbcText.h"
#include "platform/EDatabaseError.h"

namespace {

bool Succeeded(SQLRETURN rc) {
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// A value of `column` read in pieces: one longer than the buffer comes in pieces, each but the
// last filling it (less its terminator). `null` tells a NULL.
template <class Char, class Check>
std::basic_string<Char> Pieces(SQLHANDLE statement, SQLUSMALLINT column, SQLSMALLINT type,
                               bool& null, const Check& check) {
  null = false;
  std::basic_string<Char> value;
  Char buffer[4096 / sizeof(Char)];
  constexpr size_t kChars = sizeof(buffer) / sizeof(Char) - 1;
  for (;;) {
    SQLLEN length = 0;
    const SQLRETURN got = SQLGetData(statement, column, type, buffer, sizeof(buffer), &length);
    if (got == SQL_NO_DATA) break;
    check(got);
    if (length == SQL_NULL_DATA) {
      null = true;
      return {};
    }
    const bool whole = got == SQL_SUCCESS;
    size_t chars = kChars;
    if (whole && length != SQL_NO_TOTAL)
      chars = std::min(static_cast<size_t>(length) / sizeof(Char), kChars);
    value.append(buffer, chars);
    if (whole) break;
  }
  return value;
}

}  // namespace

TOdbcConnection::TOdbcConnection(const std::string& connectionString, std::string shown)
    : FConnectionString(connectionString), FShown(std::move(shown)) {
  SQLHANDLE env = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    throw EDatabaseError("cannot connect to " + FShown + ": no ODBC environment", "");
  FEnvironment = TOdbcEnvironment(env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  FConnection = Connect();
  SQLWCHAR name[128] = {};
  SQLSMALLINT length = 0;
  if (Succeeded(SQLGetInfoW(FConnection.Get(), SQL_DBMS_NAME, name, sizeof(name), &length)))
    FDbmsName = Utf8Text(name, static_cast<size_t>(length) / sizeof(SQLWCHAR));
}

TOdbcConnectionHandle TOdbcConnection::Connect() {
  SQLHANDLE env = FEnvironment.Get();
  SQLHANDLE dbc = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    throw EDatabaseError(
        "cannot connect to " + FShown + ": " + ReadDiagnostics(SQL_HANDLE_ENV, env).Message, "");
  }
  std::basic_string<SQLWCHAR> wide = WideText(FConnectionString);
  const SQLRETURN rc =
      SQLDriverConnectW(dbc, nullptr, wide.data(), static_cast<SQLSMALLINT>(wide.size()), nullptr,
                        0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!Succeeded(rc)) {
    const std::string why = ReadDiagnostics(SQL_HANDLE_DBC, dbc).Message;
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    throw EDatabaseError("cannot connect to " + FShown + ": " + why, "");
  }
  return TOdbcConnectionHandle(dbc);
}

void TOdbcConnection::Renew() {
  if (!FBroken) return;
  TOdbcConnectionHandle fresh = Connect();
  FEnded.push_back(std::move(FConnection));
  FConnection = std::move(fresh);
  ++FSession;
  FBroken = false;
  FInTransaction = false;
  FHeld.clear();
  for (const std::string& sql : FSetup) Run(sql);
}

void TOdbcConnection::RunOnEverySession(const std::string& sql) {
  Run(sql);
  FSetup.push_back(sql);
}

void TOdbcConnection::Reach(const std::string& sql) {
  // A session lost with nothing going with it (idle between runs, or after what it held was let
  // go) is replaced for the next statement, as the other backends reconnect; one that held the
  // lock, or a transaction not yet ended, refuses until its owner lets go.
  if (FBroken && FHeld.empty() && !FInTransaction) return Renew();
  RefuseBroken(sql);
}

void TOdbcConnection::RefuseBroken(const std::string& sql) const {
  if (!FBroken) return;
  const std::string ended = "the session on " + FShown + " has ended";
  throw EDatabaseError(FHeld.empty() ? ended : FHeld + " was lost: " + ended, sql);
}

void TOdbcConnection::Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle,
                            const std::string& sql) {
  if (Succeeded(rc) || rc == SQL_NO_DATA) return;
  const TOdbcDiagnostics diagnostics = ReadDiagnostics(handleType, handle);
  if (diagnostics.ConnectionLost()) FBroken = true;
  std::string message = diagnostics.Message;
  if (FBroken && !FHeld.empty()) message = FHeld + " was lost: " + message;
  // SQLSTATE class 40: the server has rolled the whole transaction back (a deadlock's victim, a
  // serialization failure). It is over here too, so that no later statement is taken for part
  // of it: autocommit would otherwise begin a new one unseen.
  if (diagnostics.State.starts_with("40") && FInTransaction && !FBroken) {
    FInTransaction = false;
    SQLEndTran(SQL_HANDLE_DBC, FConnection.Get(), SQL_ROLLBACK);
    SQLSetConnectAttrW(FConnection.Get(), SQL_ATTR_AUTOCOMMIT,
                       reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
    message += " (the server rolled back the whole transaction: nothing of it is kept)";
  }
  throw EDatabaseError(message, sql);
}

TOdbcStatement TOdbcConnection::Execute(const std::string& sql) {
  return Statement(sql, SQLExecDirectW);
}

TOdbcStatement TOdbcConnection::Prepare(const std::string& sql) {
  return Statement(sql, SQLPrepareW);
}

TOdbcStatement TOdbcConnection::Statement(const std::string& sql,
                                          SQLRETURN (*start)(SQLHSTMT, SQLWCHAR*, SQLINTEGER)) {
  Reach(sql);
  SQLHANDLE handle = nullptr;
  Check(SQLAllocHandle(SQL_HANDLE_STMT, FConnection.Get(), &handle), SQL_HANDLE_DBC,
        FConnection.Get(), sql);
  TOdbcStatement statement(handle);
  std::basic_string<SQLWCHAR> wide = WideText(sql);
  Check(start(handle, wide.data(), static_cast<SQLINTEGER>(wide.size())), SQL_HANDLE_STMT, handle,
        sql);
  return statement;
}

void TOdbcConnection::Run(const std::string& sql) {
  TOdbcStatement statement = Execute(sql);
  // A failure may come with a later result of the same call.
  for (;;) {
    const SQLRETURN rc = SQLMoreResults(statement.Get());
    if (rc == SQL_NO_DATA) break;
    Check(rc, SQL_HANDLE_STMT, statement.Get(), sql);
  }
}

std::string TOdbcConnection::Value(const std::string& sql) {
  TOdbcStatement statement = Execute(sql);
  const SQLRETURN rc = SQLFetch(statement.Get());
  Check(rc, SQL_HANDLE_STMT, statement.Get(), sql);
  if (rc == SQL_NO_DATA) return "";
  bool null = false;
  return ReadText(statement.Get(), 1, sql, null);
}

std::string TOdbcConnection::ReadText(SQLHANDLE statement, SQLUSMALLINT column,
                                      const std::string& sql, bool& null) {
  const auto check = [&](SQLRETURN rc) { Check(rc, SQL_HANDLE_STMT, statement, sql); };
  if (FUtf8Bytes) return Pieces<char>(statement, column, SQL_C_CHAR, null, check);
  // A wide value is gathered whole before it is converted, since a piece may end between the
  // halves of a pair.
  const std::basic_string<SQLWCHAR> value =
      Pieces<SQLWCHAR>(statement, column, SQL_C_WCHAR, null, check);
  return Utf8Text(value.data(), value.size());
}

void TOdbcConnection::SetAutocommit(bool on, const std::string& sql) {
  RefuseBroken(sql);
  Check(
      SQLSetConnectAttrW(FConnection.Get(), SQL_ATTR_AUTOCOMMIT,
                         reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                         SQL_IS_UINTEGER),
      SQL_HANDLE_DBC, FConnection.Get(), sql);
}

void TOdbcConnection::BeginTransaction() {
  if (FInTransaction) throw EDatabaseError("a transaction is already open", "begin");
  Reach("begin");
  SetAutocommit(false, "begin");
  FInTransaction = true;
}

void TOdbcConnection::EndTransaction(bool commit) {
  const char* sql = commit ? "commit" : "rollback";
  // Nothing open: nothing to undo, but a commit of nothing is a caller's mistake.
  if (!FInTransaction) {
    if (commit) throw EDatabaseError("no transaction is open", sql);
    return;
  }
  // Ended either way: a transaction that cannot be ended on a session gone was undone with it.
  FInTransaction = false;
  RefuseBroken(sql);
  Check(SQLEndTran(SQL_HANDLE_DBC, FConnection.Get(), commit ? SQL_COMMIT : SQL_ROLLBACK),
        SQL_HANDLE_DBC, FConnection.Get(), sql);
  SetAutocommit(true, sql);
}
