// One libpq connection: connecting, running statements (prepared where they allow), streaming.
#include "host/db/pg/TPgConnection.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "host/db/TLiftedStatement.h"
#include "host/db/pg/PgConnInfo.h"
#include "platform/EDatabaseError.h"

namespace {

constexpr const char* kSessionSetup =
    "set standard_conforming_strings = on; set extra_float_digits = 1";
constexpr const char* kClientEncoding = "UTF8";
// Asked only when the target gives none, so an unreachable host does not hang a run.
constexpr const char* kConnectTimeout = "10";
constexpr const char* kApplicationName = "varnex";
// Beyond this many shapes a connection runs new ones unprepared: texts built with values
// outside quotes would otherwise grow the server's memory without bound.
constexpr int kMaxPrepared = 512;
// Results read before an abandoned stream is cancelled instead of read to its end.
constexpr int kDrainBeforeCancel = 256;

// Errors that can go away once the schema changes: a shape failing for these is tried again.
bool IsSchemaMiss(std::string_view state) {
  return state == "42P01" || state == "42703" || state == "42704" || state == "3F000";
}

std::string OneLine(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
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

std::string Field(const PGresult* result, int code) {
  const char* text = PQresultErrorField(result, code);
  return text != nullptr ? text : "";
}

bool IsStalePlan(const PGresult* result) {
  return Field(result, PG_DIAG_SQLSTATE) == "0A000" &&
         Field(result, PG_DIAG_MESSAGE_PRIMARY).find("cached plan") != std::string::npos;
}

bool IsError(const PGresult* result) {
  ExecStatusType status = PQresultStatus(result);
  return status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE ||
         status == PGRES_NONFATAL_ERROR;
}

// The lifted skeleton with its `?` placeholders numbered $1..$n, skipping quoted identifiers
// and comments as the lifter does. Empty when the statement should not be prepared: several
// statements, dollar signs of its own, or a `?` that was not a literal.
std::string NumberedShape(std::string_view sql, const TLiftedStatement& lifted) {
  if (sql.find('$') != std::string_view::npos) return {};
  const std::string& skeleton = lifted.Skeleton;
  std::string shape;
  shape.reserve(skeleton.size() + lifted.Literals.size() * 2);
  size_t placeholders = 0;
  for (size_t i = 0; i < skeleton.size();) {
    char c = skeleton[i];
    size_t end = std::string::npos;
    if (c == '"') {
      end = skeleton.find('"', i + 1);
      if (end != std::string::npos) ++end;
    } else if (c == '-' && i + 1 < skeleton.size() && skeleton[i + 1] == '-') {
      end = skeleton.find('\n', i);
    } else if (c == '/' && i + 1 < skeleton.size() && skeleton[i + 1] == '*') {
      end = skeleton.find("*/", i + 2);
      if (end != std::string::npos) end += 2;
    } else {
      if (c == '?') {
        shape += '$';
        shape += std::to_string(++placeholders);
      } else if (c == ';' && skeleton.find_first_not_of(" \t\r\n;", i) != std::string::npos) {
        return {};
      } else {
        shape += c;
      }
      ++i;
      continue;
    }
    if (end == std::string::npos) end = skeleton.size();
    shape.append(skeleton, i, end - i);
    i = end;
  }
  if (placeholders != lifted.Literals.size()) return {};
  return shape;
}

void IgnoreNotice(void*, const char*) {}

struct TPgConnDeleter {
  void operator()(PGconn* handle) const { PQfinish(handle); }
};

}  // namespace

TPgConnection::TPgConnection(const std::string& target, std::string described, std::string secret)
    : FDescribed(std::move(described)), FSecret(std::move(secret)) {
  // Options before "dbname" are defaults: the expanded target overrides them.
  const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
  const char* values[] = {kConnectTimeout, kApplicationName, target.c_str(), nullptr};
  std::unique_ptr<PGconn, TPgConnDeleter> handle(PQconnectdbParams(keywords, values, 1));
  if (!handle)
    throw EDatabaseError("cannot connect to PostgreSQL at " + FDescribed + ": out of memory", "");
  FHandle = handle.get();
  if (PQstatus(FHandle) != CONNECTION_OK)
    RaiseConnection("cannot connect to PostgreSQL at " + FDescribed, "");
  PQsetNoticeProcessor(FHandle, IgnoreNotice, nullptr);
  if (PQsetClientEncoding(FHandle, kClientEncoding) != 0)
    RaiseConnection("cannot set client_encoding to UTF8 on " + FDescribed, "");
  Run(kSessionSetup);
  handle.release();
}

TPgConnection::~TPgConnection() {
  PQfinish(FHandle);
}

TPgResult TPgConnection::Run(const std::string& sql) {
  bool prepared = Send(sql);
  TPgResult error;
  TPgResult last = ReadAll(&error);
  if (error && prepared && IsStalePlan(error.get())) {
    Forget(sql);
    if (PQsendQuery(FHandle, sql.c_str()) == 0) RaiseConnection("cannot send the statement", sql);
    error.reset();
    last = ReadAll(&error);
  }
  if (error) Raise(error.get(), sql);
  if (!last) RaiseConnection("no answer from " + FDescribed, sql);
  return last;
}

TPgResult TPgConnection::RunAs(const std::string& sql, const std::string& shown) {
  if (PQsendQuery(FHandle, sql.c_str()) == 0) RaiseConnection("cannot send the statement", shown);
  TPgResult error;
  TPgResult last = ReadAll(&error);
  if (error) Raise(error.get(), shown);
  if (!last) RaiseConnection("no answer from " + FDescribed, shown);
  return last;
}

std::string TPgConnection::DeclareCursor(const std::string& select, const std::string& shown) {
  std::string name = "varnex_cursor_" + std::to_string(++FCursorCount);
  std::string text;
  for (const std::string& given : FCursorsToClose) text += "close " + given + "; ";
  FCursorsToClose.clear();
  text += "declare " + name + " no scroll cursor for " + select;
  RunAs(text, shown);
  return name;
}

void TPgConnection::CloseCursorLater(std::string name, int generation) {
  if (generation == FCursorGeneration && InTransaction())
    FCursorsToClose.push_back(std::move(name));
}

void TPgConnection::ForgetCursors() {
  FCursorsToClose.clear();
  ++FCursorGeneration;
}

TPgResult TPgConnection::StartStream(const std::string& sql) {
  bool prepared = Send(sql);
  TPgResult first = FirstInStream(sql);
  if (IsError(first.get()) && prepared && IsStalePlan(first.get())) {
    Forget(sql);
    if (PQsendQuery(FHandle, sql.c_str()) == 0) RaiseConnection("cannot send the statement", sql);
    first = FirstInStream(sql);
  }
  if (IsError(first.get())) Raise(first.get(), sql);
  if (PQresultStatus(first.get()) != PGRES_SINGLE_TUPLE) {
    // Over already: whatever follows (further statements of the text) is read now.
    TPgResult error;
    ReadAll(&error);
    if (error) Raise(error.get(), sql);
  }
  return first;
}

TPgResult TPgConnection::FirstInStream(const std::string& sql) {
  PQsetSingleRowMode(FHandle);
  TPgResult first(PQgetResult(FHandle));
  if (!first) RaiseConnection("no answer from " + FDescribed, sql);
  if (IsError(first.get())) ReadAll(nullptr);
  return first;
}

TPgResult TPgConnection::NextInStream(const std::string& sql) {
  TPgResult next(PQgetResult(FHandle));
  if (!next) return next;
  if (IsError(next.get())) {
    ReadAll(nullptr);
    Raise(next.get(), sql);
  }
  if (PQresultStatus(next.get()) == PGRES_SINGLE_TUPLE) return next;
  TPgResult error;
  ReadAll(&error);
  if (error) Raise(error.get(), sql);
  return {};
}

void TPgConnection::AbandonStream() {
  for (int read = 0; read < kDrainBeforeCancel; ++read) {
    TPgResult next(PQgetResult(FHandle));
    if (!next) return;
  }
  if (PGcancel* cancel = PQgetCancel(FHandle)) {
    char reason[256];
    PQcancel(cancel, reason, sizeof reason);
    PQfreeCancel(cancel);
  }
  ReadAll(nullptr);
}

bool TPgConnection::Send(const std::string& sql) {
  if (SendPrepared(sql)) return true;
  if (PQsendQuery(FHandle, sql.c_str()) == 0) RaiseConnection("cannot send the statement", sql);
  return false;
}

bool TPgConnection::SendPrepared(const std::string& sql) {
  TLiftedStatement lifted = LiftLiterals(sql);
  std::string shape = NumberedShape(sql, lifted);
  if (shape.empty()) return false;
  auto known = FPrepared.find(shape);
  if (known == FPrepared.end()) {
    if (FPreparedCount >= kMaxPrepared) return false;
    std::string name = "varnex_" + std::to_string(++FPreparedCount);
    TPgResult prepared(PQprepare(FHandle, name.c_str(), shape.c_str(),
                                 static_cast<int>(lifted.Literals.size()), nullptr));
    if (!prepared) RaiseConnection("cannot prepare the statement", sql);
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
      if (Broken()) Raise(prepared.get(), sql);
      // Not every text prepares (parameters of undecidable type, typed literals): such shapes
      // run as plain text. A missing table may be created later, so that shape is retried.
      if (!IsSchemaMiss(Field(prepared.get(), PG_DIAG_SQLSTATE))) FPrepared.emplace(shape, "");
      return false;
    }
    known = FPrepared.emplace(shape, std::move(name)).first;
  }
  if (known->second.empty()) return false;
  std::vector<const char*> values;
  values.reserve(lifted.Literals.size());
  for (const std::string& literal : lifted.Literals) values.push_back(literal.c_str());
  if (PQsendQueryPrepared(FHandle, known->second.c_str(), static_cast<int>(values.size()),
                          values.data(), nullptr, nullptr, 0) == 0)
    RaiseConnection("cannot send the statement", sql);
  return true;
}

void TPgConnection::Forget(const std::string& sql) {
  std::string shape = NumberedShape(sql, LiftLiterals(sql));
  auto known = FPrepared.find(shape);
  if (known == FPrepared.end()) return;
  if (!known->second.empty()) {
    std::string deallocate = "deallocate " + known->second;
    TPgResult(PQexec(FHandle, deallocate.c_str()));
  }
  // Prepared afresh next time, against the table as it now is.
  FPrepared.erase(known);
}

TPgResult TPgConnection::ReadAll(TPgResult* error) {
  TPgResult last;
  while (TPgResult next{PQgetResult(FHandle)}) {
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
    if (IsError(next.get())) {
      if (error != nullptr && !*error) *error = std::move(next);
      continue;
    }
    last = std::move(next);
  }
  return last;
}

void TPgConnection::Raise(const PGresult* result, const std::string& sql) const {
  std::string state = Field(result, PG_DIAG_SQLSTATE);
  std::string primary = Field(result, PG_DIAG_MESSAGE_PRIMARY);
  std::string message = "PostgreSQL error";
  if (!state.empty()) message += " " + state;
  if (primary.empty()) {
    primary = OneLine(PQresultErrorMessage(result));
    if (primary.empty()) primary = OneLine(PQerrorMessage(FHandle));
  }
  message += ": " + primary;
  if (std::string detail = Field(result, PG_DIAG_MESSAGE_DETAIL); !detail.empty())
    message += "; " + OneLine(detail);
  if (std::string hint = Field(result, PG_DIAG_MESSAGE_HINT); !hint.empty())
    message += "; hint: " + OneLine(hint);
  if (Broken()) message += " (the connection to " + FDescribed + " is lost)";
  throw EDatabaseError(ScrubSecret(message, FSecret), ScrubSecret(sql, FSecret));
}

void TPgConnection::RaiseConnection(const std::string& what, const std::string& sql) const {
  std::string message = what;
  if (std::string reason = OneLine(PQerrorMessage(FHandle)); !reason.empty())
    message += ": " + reason;
  throw EDatabaseError(ScrubSecret(message, FSecret), ScrubSecret(sql, FSecret));
}
