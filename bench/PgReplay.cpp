// The replay of traced statements on PostgreSQL: one transaction, pipelined, bounded in flight.
#include "bench/PgReplay.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "bench/StatementTrace.h"
#include "host/db/ServerTarget.h"
#include "host/db/TLiftedStatement.h"
#include "host/db/TSqlScanner.h"

namespace {

// Beyond this many skeletons statements go unprepared, as the backend's connection does.
constexpr size_t kMaxPrepared = 512;

struct TFinish {
  void operator()(PGconn* handle) const { PQfinish(handle); }
};
struct TClear {
  void operator()(PGresult* result) const { PQclear(result); }
};
using TResult = std::unique_ptr<PGresult, TClear>;

// A statement sent and not read yet: the sync point it ends with, the results before it.
struct TSent {
  const std::string* Sql;
  TLedgerWrite Write;
};

// The statement as a skeleton with $1..$n in place of its literals and their values, when it
// can be prepared: one statement, no dollar sign of its own, every `?` a lifted literal.
struct TNumbered {
  std::string Text;  // empty when it does not prepare
  std::vector<std::string> Values;
};

TNumbered Numbered(const std::string& sql) {
  TLiftedStatement lifted = LiftLiterals(sql);
  const auto marks =
      static_cast<size_t>(std::count(lifted.Skeleton.begin(), lifted.Skeleton.end(), '?'));
  TNumbered numbered;
  if (sql.find('$') != std::string::npos || marks != lifted.Literals.size() ||
      !IsOneSqlStatement(lifted.Skeleton))
    return numbered;
  size_t placeholders = 0;
  for (const char c : lifted.Skeleton) {
    if (c == '?') {
      numbered.Text += '$' + std::to_string(++placeholders);
    } else {
      numbered.Text += c;
    }
  }
  numbered.Values = std::move(lifted.Literals);
  return numbered;
}

class TPipeline {
 public:
  explicit TPipeline(const std::string& target) {
    const char* keywords[] = {"dbname", nullptr};
    const char* values[] = {target.c_str(), nullptr};
    FHandle.reset(PQconnectdbParams(keywords, values, 1));
    if (!FHandle || PQstatus(FHandle.get()) != CONNECTION_OK)
      throw std::runtime_error("cannot connect to PostgreSQL at " + ReadTarget(target).Shown +
                               (FHandle ? ": " + Message() : std::string()));
    if (PQsetClientEncoding(FHandle.get(), "UTF8") != 0) throw std::runtime_error(Message());
    // As the backend's sessions: a backslash in a literal is a backslash.
    TResult set(PQexec(FHandle.get(), "set standard_conforming_strings = on"));
    if (PQresultStatus(set.get()) != PGRES_COMMAND_OK) throw std::runtime_error(Message());
    if (PQenterPipelineMode(FHandle.get()) == 0) throw std::runtime_error(Message());
  }

  // Sends the statement and its sync point; reads the oldest first while `inFlight` are out.
  void Send(const std::string& sql, size_t inFlight) {
    while (FSent.size() >= inFlight) ReadOldest();
    PGconn* conn = FHandle.get();
    TNumbered numbered = Numbered(sql);
    int sent = 0;
    if (numbered.Text.empty()) {
      sent = PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    } else {
      auto known = FPrepared.find(numbered.Text);
      if (known == FPrepared.end() && FPrepared.size() < kMaxPrepared) {
        const std::string name = "r" + std::to_string(FPrepared.size());
        if (PQsendPrepare(conn, name.c_str(), numbered.Text.c_str(), 0, nullptr) == 0)
          throw std::runtime_error(Message() + ": " + sql);
        known = FPrepared.emplace(numbered.Text, name).first;
      }
      if (known == FPrepared.end()) {
        sent = PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
      } else {
        std::vector<const char*> values;
        for (const std::string& value : numbered.Values) values.push_back(value.c_str());
        sent = PQsendQueryPrepared(conn, known->second.c_str(), static_cast<int>(values.size()),
                                   values.data(), nullptr, nullptr, 0);
      }
    }
    if (sent == 0 || PQpipelineSync(conn) == 0) throw std::runtime_error(Message() + ": " + sql);
    FSent.push_back({&sql, LedgerWriteOf(sql)});
  }

  // Reads every result still out.
  void ReadAll() {
    while (!FSent.empty()) ReadOldest();
  }

  // The first statement that failed, with the server's message; empty while none has.
  const std::string& Failure() const { return FFailure; }
  int64_t Deleted = 0;
  int64_t Inserted = 0;

 private:
  // The results of the oldest statement sent, up to its sync point.
  void ReadOldest() {
    const TSent sent = FSent.front();
    FSent.pop_front();
    for (;;) {
      TResult result(PQgetResult(FHandle.get()));
      if (!result) {
        if (PQstatus(FHandle.get()) != CONNECTION_OK)
          throw std::runtime_error(Message() + ": " + *sent.Sql);
        continue;  // the end of one command's results (the prepare's, then the statement's)
      }
      const ExecStatusType status = PQresultStatus(result.get());
      if (status == PGRES_PIPELINE_SYNC) return;
      if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE) {
        if (FFailure.empty())
          FFailure = std::string(PQresultErrorMessage(result.get())) + "in: " + *sent.Sql;
      } else if (status == PGRES_COMMAND_OK && sent.Write != TLedgerWrite::None) {
        // A prepare's own result says no rows (""), the statement's how many it changed.
        const int64_t rows = std::atoll(PQcmdTuples(result.get()));
        (sent.Write == TLedgerWrite::Delete ? Deleted : Inserted) += rows;
      }
    }
  }

  std::string Message() const { return PQerrorMessage(FHandle.get()); }

  std::unique_ptr<PGconn, TFinish> FHandle;
  std::unordered_map<std::string, std::string> FPrepared;  // skeleton -> statement name
  std::deque<TSent> FSent;
  std::string FFailure;
};

}  // namespace

TReplayResult ReplayOnPostgres(const std::string& target,
                               const std::vector<std::string>& statements, size_t inFlight) {
  inFlight = std::max<size_t>(inFlight, 1);
  TPipeline pipeline(target);
  static const std::string kBegin = "begin", kCommit = "commit", kRollback = "rollback";
  const auto started = std::chrono::steady_clock::now();
  pipeline.Send(kBegin, inFlight);
  // After a failure the transaction is aborted: nothing sent after it would run.
  for (const std::string& sql : statements) {
    if (!pipeline.Failure().empty()) break;
    pipeline.Send(sql, inFlight);
  }
  pipeline.ReadAll();
  if (!pipeline.Failure().empty()) {
    std::string failure = pipeline.Failure();
    pipeline.Send(kRollback, inFlight);
    pipeline.ReadAll();
    throw std::runtime_error(failure);
  }
  pipeline.Send(kCommit, inFlight);
  pipeline.ReadAll();
  if (!pipeline.Failure().empty()) throw std::runtime_error(pipeline.Failure());
  TReplayResult result;
  result.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.Statements = static_cast<int64_t>(statements.size());
  result.Deleted = pipeline.Deleted;
  result.Inserted = pipeline.Inserted;
  return result;
}
