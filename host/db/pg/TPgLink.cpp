// One libpq session in pipeline mode: connecting, sending, reading results, raising failures.
#include "host/db/pg/TPgLink.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include "host/db/TSqlScanner.h"
#include "host/db/pg/PgConnInfo.h"
#include "platform/BlankText.h"
#include "platform/EDatabaseError.h"

namespace {

// A client lost with its machine or network (no reset ever reaches the server) must not keep
// the session, and with it the ledger's lock, until the system's two hours of keepalive
// silence: the server probes a quiet client after 15 s, three times 5 s apart, gives up on data
// unanswered for 30 s, and looks for a gone client every 10 s of a long statement; within a
// minute the session ends. Values the target sets itself (its options) stand; on a unix socket
// the server ignores them. Servers before 14 know no check interval, before 12 no user timeout:
// pg_settings gives only those there.
constexpr const char* kSessionSetup =
    "set standard_conforming_strings = on; set extra_float_digits = 1; select "
    "count(set_config(name, case name when 'tcp_keepalives_idle' then '15' when "
    "'tcp_keepalives_interval' then '5' when 'tcp_keepalives_count' then '3' when "
    "'tcp_user_timeout' then '30000' else '10000' end, false)) from pg_settings where name in "
    "('tcp_keepalives_idle', 'tcp_keepalives_interval', 'tcp_keepalives_count', "
    "'tcp_user_timeout', 'client_connection_check_interval') and source <> 'client'";
constexpr const char* kClientEncoding = "UTF8";
// Asked only when neither the target nor PGCONNECT_TIMEOUT gives one, so that an unreachable
// host does not hang a run.
constexpr const char* kConnectTimeout = "10";
constexpr const char* kApplicationName = "varnex";
// A connection idle for long (the ledger lock's, all run) must not be dropped by a firewall that
// forgets quiet connections, and a server gone must be noticed: probes after 15 s of quiet,
// three 5 s apart, and data unanswered for 30 s give the connection up, as the server does.
constexpr const char* kKeepalivesIdle = "15";
constexpr const char* kKeepalivesInterval = "5";
constexpr const char* kKeepalivesCount = "3";
constexpr const char* kTcpUserTimeout = "30000";
// The server's "current transaction is aborted, commands ignored until end of transaction block".
constexpr const char* kInFailedTransaction = "25P02";

std::string OneLine(std::string text) {
  while (!text.empty() && IsWhiteSpace(text.back())) text.pop_back();
  std::string line;
  bool blank = false;
  for (char c : text) {
    if (c == '\n') {
      line += "; ";
      blank = true;
      continue;
    }
    if (blank && (c == ' ' || c == '\t')) continue;
    blank = false;
    line += c;
  }
  return line;
}

// The statement of a script that failed after `done` statements went through: each statement
// of a simple query ends in one result. Dollar quotes may hide semicolons from our scanner, and
// so does a text we cannot follow: then the whole text is named.
std::string FailedStatement(const std::string& script, size_t done) {
  if (script.find('$') != std::string::npos) return script;
  const std::vector<std::string_view> statements = SqlStatements(script);
  return done < statements.size() ? std::string(statements[done]) : script;
}

void IgnoreNotice(void*, const char*) {}

struct TPgConnDeleter {
  void operator()(PGconn* handle) const { PQfinish(handle); }
};

}  // namespace

std::string PgField(const PGresult* result, int code) {
  const char* text = PQresultErrorField(result, code);
  return text != nullptr ? text : "";
}

bool IsStalePlan(const PGresult* result) {
  return PgField(result, PG_DIAG_SQLSTATE) == "0A000" &&
         PgField(result, PG_DIAG_MESSAGE_PRIMARY).find("cached plan") != std::string::npos;
}

bool IsPgError(const PGresult* result) {
  ExecStatusType status = PQresultStatus(result);
  return status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE ||
         status == PGRES_NONFATAL_ERROR;
}

bool IsSchemaMiss(const std::string& state) {
  return state == "42P01" || state == "42703" || state == "42704" || state == "3F000";
}

TPgLink::TPgLink(const std::string& target, std::string described, std::string secret)
    : FDescribed(std::move(described)), FSecret(std::move(secret)) {
  // Options before "dbname" are defaults: the expanded target overrides them.
  const char* keywords[] = {"connect_timeout",
                            "fallback_application_name",
                            "keepalives",
                            "keepalives_idle",
                            "keepalives_interval",
                            "keepalives_count",
                            "tcp_user_timeout",
                            "dbname",
                            nullptr};
  // libpq's own environment comes before erphost's default; an empty value is no value to it.
  const char* timeout = std::getenv("PGCONNECT_TIMEOUT");
  const char* values[] = {timeout != nullptr && *timeout != '\0' ? "" : kConnectTimeout,
                          kApplicationName,
                          "1",
                          kKeepalivesIdle,
                          kKeepalivesInterval,
                          kKeepalivesCount,
                          kTcpUserTimeout,
                          target.c_str(),
                          nullptr};
  std::unique_ptr<PGconn, TPgConnDeleter> handle(PQconnectdbParams(keywords, values, 1));
  if (!handle)
    throw EDatabaseError("cannot connect to PostgreSQL at " + FDescribed + ": out of memory", "");
  FHandle = handle.get();
  if (PQstatus(FHandle) != CONNECTION_OK)
    RaiseConnection("cannot connect to PostgreSQL at " + FDescribed, "");
  PQsetNoticeProcessor(FHandle, IgnoreNotice, nullptr);
  if (PQsetClientEncoding(FHandle, kClientEncoding) != 0)
    RaiseConnection("cannot set client_encoding to UTF8 on " + FDescribed, "");
  RunAlone(kSessionSetup, kSessionSetup);
  if (PQenterPipelineMode(FHandle) == 0)
    RaiseConnection("cannot enter pipeline mode on " + FDescribed, "");
  handle.release();
}

TPgLink::~TPgLink() {
  PQfinish(FHandle);
}

void TPgLink::SendText(const std::string& sql) {
  if (PQsendQueryParams(FHandle, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 0)
    RaiseSendFailure(sql);
  FSyncPending = true;
}

void TPgLink::SendPrepared(const std::string& name, const std::vector<const char*>& values,
                           const std::string& sql) {
  if (PQsendQueryPrepared(FHandle, name.c_str(), static_cast<int>(values.size()), values.data(),
                          nullptr, nullptr, 0) == 0)
    RaiseSendFailure(sql);
  FSyncPending = true;
}

void TPgLink::Sync(const std::string& sql) {
  if (PQpipelineSync(FHandle) == 0) RaiseSendFailure(sql);
  FSyncPending = false;
}

void TPgLink::AskFlush(const std::string& sql) {
  if (PQsendFlushRequest(FHandle) == 0 || PQflush(FHandle) != 0) RaiseSendFailure(sql);
}

void TPgLink::FlushSome(const std::string& sql) {
  if (PQflush(FHandle) != 0) RaiseSendFailure(sql);
}

void TPgLink::Cancel() {
  if (PGcancel* cancel = PQgetCancel(FHandle)) {
    char reason[256];
    PQcancel(cancel, reason, sizeof reason);
    PQfreeCancel(cancel);
  }
}

TPgResult TPgLink::ReadStatement(TPgResult* error) {
  TPgResult last;
  // A statement's results end with a null; so does everything on a lost connection.
  while (TPgResult next{NextResult()}) {
    const ExecStatusType status = PQresultStatus(next.get());
    if (status == PGRES_PIPELINE_ABORTED || status == PGRES_PIPELINE_SYNC) continue;
    if (IsPgError(next.get())) {
      if (error != nullptr && !*error) *error = std::move(next);
      continue;
    }
    last = std::move(next);
  }
  return last;
}

TPgResult TPgLink::RunAlone(const std::string& sql, const std::string& shown) {
  // Several statements in one text take the simple protocol, outside the pipeline.
  const bool piped = PQpipelineStatus(FHandle) != PQ_PIPELINE_OFF;
  if (piped && PQexitPipelineMode(FHandle) == 0)
    RaiseConnection("cannot leave pipeline mode", shown);
  TPgResult error;
  TPgResult last;
  size_t done = 0;
  if (PQsendQuery(FHandle, sql.c_str()) != 0) last = ReadAll(&error, &done);
  if (piped && PQenterPipelineMode(FHandle) == 0)
    RaiseConnection("cannot enter pipeline mode on " + FDescribed, shown);
  if (error) Raise(error.get(), shown == sql ? FailedStatement(sql, done) : shown);
  if (!last) RaiseConnection("no answer from " + FDescribed, shown);
  return last;
}

TPgResult TPgLink::ReadOne(TPgResult* error) {
  TPgResult last;
  int ends = 0;
  // A statement's results end with a null, then its sync point; two nulls in a row mean that
  // nothing more is on its way (a lost connection).
  while (ends < 2) {
    TPgResult next(NextResult());
    if (!next) {
      ++ends;
      continue;
    }
    ends = 0;
    ExecStatusType status = PQresultStatus(next.get());
    if (status == PGRES_PIPELINE_SYNC) break;
    if (status == PGRES_PIPELINE_ABORTED) continue;
    if (IsPgError(next.get())) {
      if (error != nullptr && !*error) *error = std::move(next);
      continue;
    }
    last = std::move(next);
  }
  return last;
}

TPgResult TPgLink::ReadAll(TPgResult* error, size_t* done) {
  TPgResult last;
  while (TPgResult next{NextResult()}) {
    ExecStatusType status = PQresultStatus(next.get());
    if (status == PGRES_COPY_IN) {
      PQputCopyEnd(FHandle, "COPY is not supported through this connection");
      continue;
    }
    if (status == PGRES_COPY_OUT) {
      char* row = nullptr;
      while (PQgetCopyData(FHandle, &row, 0) > 0) PQfreemem(row);
      continue;
    }
    if (IsPgError(next.get())) {
      if (error != nullptr && !*error) *error = std::move(next);
      continue;
    }
    if (done != nullptr && (error == nullptr || !*error)) ++*done;
    last = std::move(next);
  }
  return last;
}

TPgResult TPgLink::NextResult() {
  TPgResult next(PQgetResult(FHandle));
  if (!next) return next;
  switch (PQresultStatus(next.get())) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_SINGLE_TUPLE:
      // A statement ran: the transaction is not aborted (a rollback ends one).
      FAbortedBy.clear();
      break;
    case PGRES_FATAL_ERROR:
    case PGRES_BAD_RESPONSE:
      if (PgField(next.get(), PG_DIAG_SQLSTATE) != kInFailedTransaction)
        FAbortedBy = ErrorText(next.get());
      break;
    default:
      break;
  }
  return next;
}

std::string TPgLink::ErrorText(const PGresult* result) const {
  std::string state = PgField(result, PG_DIAG_SQLSTATE);
  std::string primary = PgField(result, PG_DIAG_MESSAGE_PRIMARY);
  std::string message = "PostgreSQL error";
  if (!state.empty()) message += " " + state;
  if (primary.empty()) {
    primary = OneLine(PQresultErrorMessage(result));
    if (primary.empty()) primary = OneLine(PQerrorMessage(FHandle));
  }
  message += ": " + primary;
  if (std::string detail = PgField(result, PG_DIAG_MESSAGE_DETAIL); !detail.empty())
    message += "; " + OneLine(detail);
  if (std::string hint = PgField(result, PG_DIAG_MESSAGE_HINT); !hint.empty())
    message += "; hint: " + OneLine(hint);
  return message;
}

void TPgLink::Raise(const PGresult* result, const std::string& sql, bool deferred,
                    int behind) const {
  std::string message = ErrorText(result);
  // Refused only because an earlier failure aborted the transaction: that failure is the cause.
  if (PgField(result, PG_DIAG_SQLSTATE) == kInFailedTransaction && !FAbortedBy.empty())
    message = FAbortedBy + " (which aborted the transaction: this statement was refused, " +
              kInFailedTransaction + ")";
  if (Broken()) message += " (the connection to " + FDescribed + " is lost)";
  throw EDatabaseError(ScrubSecret(WithLoss(message), FSecret), ScrubSecret(sql, FSecret), deferred,
                       behind);
}

void TPgLink::RaiseConnection(const std::string& what, const std::string& sql) const {
  std::string message = what;
  if (std::string reason = OneLine(PQerrorMessage(FHandle)); !reason.empty())
    message += ": " + reason;
  throw EDatabaseError(ScrubSecret(WithLoss(message), FSecret), ScrubSecret(sql, FSecret));
}

void TPgLink::RaiseSendFailure(const std::string& sql) {
  // A connection that cannot be written to is gone, though libpq may not have marked it so yet.
  FSendFailed = true;
  RaiseConnection("cannot send the statement", sql);
}

std::string TPgLink::WithLoss(std::string message) const {
  if (FHeldLock.empty() || !Broken()) return message;
  return FHeldLock + " was lost: " + message;
}
