// One libpq connection in pipeline mode: statements (prepared where they allow), writes whose
// result is read with the next statement, streams and cursors.
#include "host/db/pg/TPgConnection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "host/QuotedStr.h"
#include "host/db/TLiftedStatement.h"
#include "host/db/TSqlScanner.h"
#include "host/db/TStatementAccess.h"
#include "host/db/pg/PgConnInfo.h"
#include "platform/BlankText.h"
#include "platform/EDatabaseError.h"
#include "platform/TextCase.h"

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

// The server's "current transaction is aborted, commands ignored until end of transaction block".
constexpr const char* kInFailedTransaction = "25P02";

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

// The statement of a script that failed after `done` statements went through: each statement
// of a simple query ends in one result. Dollar quotes may hide semicolons from our scanner, and
// so does a text we cannot follow: then the whole text is named.
std::string FailedStatement(const std::string& script, size_t done) {
  if (script.find('$') != std::string::npos) return script;
  const std::vector<std::string_view> statements = SqlStatements(script);
  return done < statements.size() ? std::string(statements[done]) : script;
}

bool OpensOrEndsTransaction(const std::string& word) {
  static const char* const kWords[] = {"begin",    "start", "commit",    "end",
                                       "rollback", "abort", "savepoint", "release"};
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [&](const char* known) { return word == known; });
}

}  // namespace

struct TPgConnection::TShape {
  bool Single = false;
  bool Plain = false;    // neither opens nor ends a transaction
  bool Write = false;    // an insert, update or delete
  std::string Numbered;  // empty when it does not prepare
  std::vector<std::string> Literals;
  size_t Tuple = std::string::npos;  // see TSkeletonReading
  std::string Table;                 // an insert's table when Tuple is set, lower case
  // A sure select's names (TStatementAccess::Read), null for any other statement.
  std::shared_ptr<const std::vector<std::string>> Reads;
};

namespace {

// Where the row of values of "insert into T (a, b) values ($1, $2)" begins, when the text is
// that and nothing else: one table, named columns, every value a parameter. `table` is T.
size_t ValuesTupleOf(std::string_view text, std::string& table) {
  constexpr size_t kNone = std::string::npos;
  size_t at = 0;
  const auto blanks = [&] {
    while (at < text.size() && IsWhiteSpace(text[at])) ++at;
  };
  const auto name = [&]() -> std::string_view {
    blanks();
    const size_t start = at;
    while (at < text.size() && IsSqlNameCharacter(text[at])) ++at;
    return text.substr(start, at - start);
  };
  const auto mark = [&](char c) {
    blanks();
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  };
  if (!SameText(name(), "insert") || !SameText(name(), "into")) return kNone;
  table = LowerText(name());
  if (table.empty() || !mark('(')) return kNone;
  do {
    if (name().empty()) return kNone;
  } while (mark(','));
  if (!mark(')') || !SameText(name(), "values")) return kNone;
  blanks();
  const size_t tuple = at;
  if (!mark('(')) return kNone;
  do {
    blanks();
    if (at >= text.size() || text[at] != '$') return kNone;
    const size_t digits = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == digits) return kNone;
  } while (mark(','));
  if (!mark(')')) return kNone;
  blanks();
  return at == text.size() ? tuple : kNone;
}

}  // namespace

TPgConnection::TShape TPgConnection::ShapeOf(std::string_view sql) {
  LiftLiterals(sql, FSkeleton, FLiteralViews);
  auto known = FSkeletons.find(FSkeleton);
  TSkeletonReading read;
  if (known == FSkeletons.end()) {
    // One statement only: the pipeline (the extended protocol) takes no more.
    read.Single = IsOneSqlStatement(FSkeleton);
    const std::string word = SqlFirstWord(FSkeleton);
    read.Plain = !OpensOrEndsTransaction(word);
    read.Write = word == "insert" || word == "update" || word == "delete";
    // A utility statement (DDL) prepares without parameters, and its literals would then not
    // bind: only queries are prepared.
    read.Query = read.Write || word == "select" || word == "with" || word == "values";
    read.Marks = static_cast<size_t>(std::count(FSkeleton.begin(), FSkeleton.end(), '?'));
    read.Numbered.reserve(FSkeleton.size() + read.Marks * 2);
    size_t placeholders = 0;
    for (char c : FSkeleton) {
      if (c == '?') {
        read.Numbered += '$';
        read.Numbered += std::to_string(++placeholders);
      } else {
        read.Numbered += c;
      }
    }
    if (read.Write && read.Single) read.Tuple = ValuesTupleOf(read.Numbered, read.Table);
    if (read.Single && !read.Write && read.Plain) {
      TStatementAccess access = StatementAccess(sql);
      if (access.Kind == TStatementAccess::Read)
        read.Reads = std::make_shared<const std::vector<std::string>>(std::move(access.Names));
    }
    if (FSkeletons.size() < kMaxSkeletons) known = FSkeletons.emplace(FSkeleton, read).first;
  }
  const TSkeletonReading& reading = known != FSkeletons.end() ? known->second : read;
  TShape shape;
  shape.Single = reading.Single;
  shape.Plain = reading.Plain;
  shape.Write = reading.Write;
  shape.Reads = reading.Reads;
  if (!shape.Single || !reading.Query || sql.find('$') != std::string_view::npos ||
      reading.Marks != FLiteralViews.size())
    return shape;
  shape.Numbered = reading.Numbered;
  shape.Tuple = reading.Tuple;
  shape.Table = reading.Table;
  shape.Literals.reserve(FLiteralViews.size());
  for (std::string_view literal : FLiteralViews) shape.Literals.push_back(Unquoted(literal));
  return shape;
}

namespace {

void IgnoreNotice(void*, const char*) {}

struct TPgConnDeleter {
  void operator()(PGconn* handle) const { PQfinish(handle); }
};

}  // namespace

TPgConnection::TPgConnection(const std::string& target, std::string described, std::string secret)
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

TPgConnection::~TPgConnection() {
  // A posted statement is awaited, so it has taken effect once the database is closed. Its
  // failure can no longer be raised here: the host flushes where a run ends.
  if (!FPosted.empty()) {
    const bool synced = FSyncPending && PQpipelineSync(FHandle) != 0;
    for (const TPostedWrite& write : FPosted) ReadPosted(write, nullptr);
    if (synced) ReadOne(nullptr);
  }
  PQfinish(FHandle);
}

bool TPgConnection::InTransaction() const {
  PGTransactionStatusType status = FPosted.empty() ? PQtransactionStatus(FHandle) : FPostedIn;
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

TPgResult TPgConnection::Run(const std::string& sql) {
  return RunBatch({sql}, sql, true);
}

TPgResult TPgConnection::RunAs(const std::string& sql, const std::string& shown) {
  return RunBatch({sql}, shown, false);
}

void TPgConnection::Post(const std::string& sql) {
  TShape shape = ShapeOf(sql);
  // Only the rows a run writes are posted. Anything else runs at once: whether the connection
  // is inside a transaction must be known before the next statement picks its connection, and
  // a change of the schema is awaited before anyone relies on it.
  if (!shape.Single || !shape.Write) {
    Settle();
    // What reaches a table may change with the schema.
    FReached.clear();
    RunBatch({sql}, sql, true);
    return;
  }
  const PGTransactionStatusType status = FPosted.empty() ? PQtransactionStatus(FHandle) : FPostedIn;
  if (status == PQTRANS_INTRANS && FBatching && shape.Tuple != std::string::npos) {
    if (!FBatch.Rows.empty() && FBatch.Shape != shape.Numbered) SendBatch();
    if (FBatch.Rows.empty()) {
      // Asked before the batch begins, so that nothing waits behind the question.
      const bool reached = Reached(shape.Table);
      FBatch.Shape = shape.Numbered;
      FBatch.Tuple = shape.Tuple;
      FBatch.Table = reached ? std::string() : shape.Table;
    }
    FBatch.Rows.push_back(sql);
    for (std::string& literal : shape.Literals) FBatch.Literals.push_back(std::move(literal));
    if (FBatch.Rows.size() >= kBatchRows) {
      // This insert was not handed over before: a failure read meanwhile does not count it.
      FUnposted = -1;
      SendBatch();
    }
    return;
  }
  SendBatch();
  PostWrite(sql, shape, {});
}

void TPgConnection::PostWrite(const std::string& sql, const TShape& shape,
                              std::vector<std::string> rows) {
  const PGTransactionStatusType status = FPosted.empty() ? PQtransactionStatus(FHandle) : FPostedIn;
  const bool inTransaction = status == PQTRANS_INTRANS;
  if (!inTransaction) {
    Settle();
    FPostedIn = PQtransactionStatus(FHandle);
  } else if (FPosted.size() >= kMaxInFlight) {
    // The older half only: the server goes on with the younger while more are sent.
    TPosted posted = TakePosted(kMaxInFlight / 2);
    Resolve(posted);
  } else if (FPosted.empty()) {
    FPostedIn = status;
  }
  const bool batch = !rows.empty();
  // A batch goes only prepared (a new shape is prepared here): it has no text of its own to
  // run as written.
  if (batch && PreparedName(sql, shape) == nullptr) {
    for (const std::string& row : rows) PostWrite(row, ShapeOf(row), {});
    return;
  }
  // Inside a transaction no sync point follows: a failure aborts those behind it all the same,
  // and the statements go out, and their answers come back, together.
  const TShape plain;
  if (batch) Send("savepoint varnex_batch", plain, false, false);
  const bool prepared = Send(sql, shape, true, !inTransaction);
  if (batch) Send("release savepoint varnex_batch", plain, false, false);
  const size_t weight = batch ? rows.size() : 1;
  FPosted.push_back({sql, prepared, !inTransaction, std::move(rows), batch ? shape.Numbered : ""});
  FUnposted -= std::min(FUnposted, static_cast<std::ptrdiff_t>(weight));
  // Out in small bunches, so the server works on them while more are made.
  if (inTransaction && FPosted.size() % kPostedPerFlush == 0 && PQflush(FHandle) != 0)
    RaiseSendFailure(sql);
}

void TPgConnection::SendBatch() {
  if (FBatch.Rows.empty()) return;
  TBatch batch = std::move(FBatch);
  FBatch = TBatch();
  // Until they are posted, a failure read of an older write counts them among those behind it.
  FUnposted += static_cast<std::ptrdiff_t>(batch.Rows.size());
  struct TPostedAll {
    std::ptrdiff_t& Unposted;
    ~TPostedAll() { Unposted = 0; }
  } postedAll{FUnposted};
  if (batch.Rows.size() > 1) {
    // One statement for all the rows: the shape's text up to its values, then a row of
    // parameters per insert.
    TShape all;
    all.Single = all.Plain = all.Write = true;
    // Batches in a row mostly share their shape and size: the text is built once for them.
    if (FBatchText.Shape != batch.Shape || FBatchText.Rows != batch.Rows.size()) {
      FBatchText.Shape = batch.Shape;
      FBatchText.Rows = batch.Rows.size();
      std::string& text = FBatchText.Text;
      text = batch.Shape.substr(0, batch.Tuple);
      const size_t columns = batch.Literals.size() / batch.Rows.size();
      size_t number = 0;
      for (size_t row = 0; row < batch.Rows.size(); ++row) {
        text += row == 0 ? "(" : ", (";
        for (size_t column = 0; column < columns; ++column) {
          if (column > 0) text += ", ";
          text += '$';
          text += std::to_string(++number);
        }
        text += ')';
      }
    }
    all.Numbered = FBatchText.Text;
    all.Literals = std::move(batch.Literals);
    const std::string first = batch.Rows.front();
    PostWrite(first, all, std::move(batch.Rows));
    return;
  }
  for (const std::string& row : batch.Rows) PostWrite(row, ShapeOf(row), {});
}

bool TPgConnection::Reached(const std::string& table) {
  if (InFailedTransaction()) return true;
  if (const auto known = FReached.find(table); known != FReached.end()) return known->second;
  // Foreign keys are left out: an insert only reads the rows its keys refer to.
  const std::string ask =
      "select exists (select from pg_rewrite r where r.ev_class = t.oid) or exists (select "
      "from pg_depend d join pg_rewrite r on d.classid = 'pg_rewrite'::regclass and d.objid = "
      "r.oid where d.refclassid = 'pg_class'::regclass and d.refobjid = t.oid) or exists "
      "(select from pg_trigger g where g.tgrelid = t.oid and not g.tgisinternal) or exists "
      "(select from pg_inherits i where i.inhrelid = t.oid or i.inhparent = t.oid) from (select "
      "to_regclass(" +
      QuotedStr(table) + ") as oid) t";
  TPgResult answer = RunBatch({ask}, ask, false);
  const bool reached =
      PQntuples(answer.get()) != 1 || std::string_view(PQgetvalue(answer.get(), 0, 0)) != "f";
  if (FReached.size() < kMaxSkeletons) FReached.emplace(table, reached);
  return reached;
}

bool TPgConnection::PassBatch(const std::vector<TShape>& shapes) const {
  if (FBatch.Rows.empty() || FBatch.Table.empty()) return false;
  return std::all_of(shapes.begin(), shapes.end(), [this](const TShape& shape) {
    return shape.Reads &&
           std::find(shape.Reads->begin(), shape.Reads->end(), FBatch.Table) == shape.Reads->end();
  });
}

void TPgConnection::PostBegin() {
  Settle();
  Send("begin", ShapeOf("begin"), false);
  FPosted.push_back({"begin", false, true, {}, {}});
  // A "begin" on an idle connection cannot fail but for a lost connection, which the next
  // statement finds: what follows may be posted as in a transaction.
  FPostedIn = PQTRANS_INTRANS;
}

void TPgConnection::Settle() {
  TPosted posted = TakePosted();
  Resolve(posted);
}

TPgConnection::TPosted TPgConnection::TakePosted(size_t atMost) {
  TPosted posted;
  // Lost with the connection: the loss is raised where it was met, or by the next statement.
  if (Broken()) {
    FPosted.clear();
    FBatch = TBatch();
    FSyncPending = false;
    return posted;
  }
  if (!FBatchHeldBack) SendBatch();
  const size_t count = FPosted.size();
  if (count == 0) return posted;
  // The failed statement and those behind it, counting each insert of a batch, those taken
  // out of the batch being sent, and those of the batch still waiting.
  size_t rowsLeft = static_cast<size_t>(std::max<std::ptrdiff_t>(0, FUnposted));
  if (FBatchHeldBack) rowsLeft += FBatch.Rows.size();
  for (const TPostedWrite& write : FPosted) rowsLeft += std::max<size_t>(1, write.Rows.size());
  const bool alone = count == 1 && FPostedIn == PQTRANS_IDLE;
  size_t reading = std::min(atMost, count);
  // Statements without a sync point behind them get their answers only once one is sent: a
  // sync where all are read, else a flush request.
  bool syncSent = false;
  if (FSyncPending) {
    if (reading == count) {
      if (PQpipelineSync(FHandle) == 0) RaiseSendFailure("");
      syncSent = true;
      FSyncPending = false;
    } else if (PQsendFlushRequest(FHandle) == 0 || PQflush(FHandle) != 0) {
      RaiseSendFailure("");
    }
  }
  for (size_t i = 0; i < reading; ++i) {
    TPostedWrite write = std::move(FPosted.front());
    FPosted.pop_front();
    const size_t rows = std::max<size_t>(1, write.Rows.size());
    TPgResult error;
    ReadPosted(write, &error);
    // After the first failure the others were not run or ran in an aborted transaction: their
    // errors say only that.
    if (!error || posted.Error || posted.Stale) {
      rowsLeft -= rows;
      continue;
    }
    // Every one behind a failure failed too: all are read, so the failure counts them.
    reading = count;
    posted.Sql = std::move(write.Sql);
    posted.Behind = static_cast<int>(rowsLeft);
    rowsLeft -= rows;
    if (write.Prepared && IsStalePlan(error.get())) {
      // Run again only where it commits alone; inside a transaction the failure stands, and
      // the statement is prepared afresh when it is sent again.
      if (alone) {
        posted.Stale = true;
        continue;
      }
      if (write.Shape.empty()) {
        Forget(posted.Sql);
      } else {
        FPrepared.erase(write.Shape);
      }
    }
    posted.Error = std::move(error);
    posted.Rows = std::move(write.Rows);
  }
  // The waiting inserts come after the failure: inside its transaction they would not run.
  if (posted.Error || posted.Stale) FBatch = TBatch();
  // The server skips everything after a failure up to a sync point: one is sent now when none
  // is on its way, so the next statement runs.
  if ((posted.Error || posted.Stale) && FSyncPending) {
    if (PQpipelineSync(FHandle) == 0) RaiseSendFailure(posted.Sql);
    syncSent = true;
    FSyncPending = false;
  }
  if (syncSent) ReadOne(nullptr);
  return posted;
}

void TPgConnection::RunRowsAlone(TPosted& posted) {
  const std::vector<std::string> rows = std::move(posted.Rows);
  posted.Rows.clear();
  const int after = posted.Behind - static_cast<int>(rows.size());
  if (Broken()) return;
  // The batch left the transaction aborted: back to where it began.
  const TShape plain;
  TPgResult error;
  Send("rollback to savepoint varnex_batch", plain, false, true);
  ReadOne(&error);
  if (error) return;
  for (size_t i = 0; i < rows.size(); ++i) {
    TPgResult failed;
    Send(rows[i], plain, false, true);
    ReadOne(&failed);
    if (failed) {
      posted.Sql = rows[i];
      posted.Error = std::move(failed);
      posted.Behind = static_cast<int>(rows.size() - i) + after;
      return;
    }
  }
  // Alone every row went through: the batch's own failure stands, for all of them.
}

void TPgConnection::ReadPosted(const TPostedWrite& write, TPgResult* error) {
  if (write.Synced) {
    ReadOne(error);
  } else if (!write.Rows.empty()) {
    // The savepoint, the rows, the release: the first failure is the batch's.
    ReadStatement(error);
    ReadStatement(error);
    ReadStatement(error);
  } else {
    ReadStatement(error);
  }
}

bool TPgConnection::Resolve(TPosted& posted) {
  // Only now is nothing else on its way: whatever the caller sent behind the batch is read. It
  // was skipped up to a sync point (a commit too), so the transaction is still there.
  if (!posted.Rows.empty()) RunRowsAlone(posted);
  if (posted.Error) Raise(posted.Error.get(), posted.Sql, true, posted.Behind);
  if (!posted.Stale) return false;
  // Statements sent after it ran without its effect: the caller sends them again.
  Forget(posted.Sql);
  posted.Stale = false;
  RunBatch({posted.Sql}, posted.Sql, false);
  return true;
}

TPgResult TPgConnection::RunBatch(const std::vector<std::string>& sqls, const std::string& shown,
                                  bool mayPrepare) {
  std::vector<TShape> shapes;
  shapes.reserve(sqls.size());
  bool alone = false;
  for (const std::string& sql : sqls) {
    shapes.push_back(ShapeOf(sql));
    if (!shapes.back().Single) alone = true;
  }
  if (alone) {
    Settle();
    TPgResult last;
    for (const std::string& sql : sqls) last = RunAlone(sql, shown);
    return last;
  }
  mayPrepare = mayPrepare && sqls.size() == 1;
  const TBatchHeldBack heldBack(*this, PassBatch(shapes));
  for (;;) {
    std::vector<bool> prepared;
    for (size_t i = 0; i < sqls.size(); ++i)
      prepared.push_back(Send(sqls[i], shapes[i], mayPrepare));
    TPosted posted = TakePosted();
    TPgResult error;
    TPgResult last;
    size_t failed = 0;
    for (size_t i = 0; i < sqls.size(); ++i) {
      TPgResult mine;
      TPgResult result = ReadOne(&mine);
      if (mine && !error) {
        error = std::move(mine);
        failed = i;
      }
      if (result) last = std::move(result);
    }
    if (Resolve(posted)) continue;
    if (error && prepared[failed] && IsStalePlan(error.get())) {
      Forget(sqls[failed]);
      mayPrepare = false;
      continue;
    }
    if (error) Raise(error.get(), shown);
    if (!last) RaiseConnection("no answer from " + FDescribed, shown);
    return last;
  }
}

std::vector<TPgResult> TPgConnection::ReadAhead(const std::vector<std::string>& selects) {
  std::vector<TPgResult> results(selects.size());
  for (size_t begin = 0; begin < selects.size();) {
    size_t end = begin;
    size_t bytes = 0;
    while (end < selects.size() && end - begin < kAheadStatements &&
           (end == begin || bytes + selects[end].size() <= kAheadBytes))
      bytes += selects[end++].size();
    if (!ReadAheadPart(selects, begin, end, results)) break;
    begin = end;
  }
  return results;
}

bool TPgConnection::ReadAheadPart(const std::vector<std::string>& all, size_t begin, size_t end,
                                  std::vector<TPgResult>& results) {
  if (InFailedTransaction() || Broken()) return false;
  std::vector<TShape> shapes;
  shapes.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    shapes.push_back(ShapeOf(all[i]));
    // A new shape is prepared before the part goes out: preparing reads in between.
    PreparedName(all[i], shapes.back());
  }
  if (InFailedTransaction() || Broken()) return false;
  const TBatchHeldBack heldBack(*this, PassBatch(shapes));
  const bool guarded = InTransaction();
  const TShape plain;
  // One sync point for the whole part, so it goes out in one write: behind a failure the rest
  // is not run (inside a transaction it could not be anyway) and is opened in its turn.
  if (guarded) Send("savepoint varnex_ahead", plain, false, false);
  std::vector<bool> prepared;
  prepared.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    // Only a shape prepared already: preparing one would read in between.
    const TShape& shape = shapes[i - begin];
    const bool mayPrepare = !shape.Numbered.empty() && FPrepared.contains(shape.Numbered);
    prepared.push_back(Send(all[i], shape, mayPrepare, false));
  }
  if (guarded) Send("release savepoint varnex_ahead", plain, false, false);
  if (PQpipelineSync(FHandle) == 0) RaiseSendFailure(all[begin]);
  FSyncPending = false;
  TPosted posted = TakePosted();
  bool failed = false;
  if (guarded) ReadStatement(nullptr);
  std::vector<std::string> stale;
  for (size_t i = begin; i < end; ++i) {
    TPgResult error;
    TPgResult result = ReadStatement(&error);
    if (error) {
      failed = true;
      if (prepared[i - begin] && IsStalePlan(error.get())) stale.push_back(all[i]);
      continue;
    }
    // Those behind a failure were not run: they give no result.
    if (result && PQresultStatus(result.get()) == PGRES_TUPLES_OK) results[i] = std::move(result);
  }
  if (guarded) ReadStatement(nullptr);
  ReadOne(nullptr);  // up to the sync point
  for (const std::string& sql : stale) Forget(sql);
  // A write that failed on its way aborted everything behind it: its failure is the one to raise.
  if (posted.Error || posted.Stale) {
    // Run again alone, so the selects did not see its effect.
    for (size_t i = begin; i < end; ++i) results[i].reset();
    Resolve(posted);
    return false;
  }
  if (failed && guarded && InFailedTransaction())
    RunBatch({"rollback to savepoint varnex_ahead", "release savepoint varnex_ahead"},
             "rollback to savepoint varnex_ahead", false);
  // A lost connection is met by the next statement, which then fails as it would have.
  return !Broken();
}

void TPgConnection::SendAhead(const std::vector<std::string>& selects) {
  if (!FAhead.empty() || !FPosted.empty() || InTransaction() || Broken())
    throw std::logic_error("TPgConnection::SendAhead: the connection is not free");
  Leased = true;
  FAhead = selects;
  try {
    std::vector<TShape> shapes;
    shapes.reserve(selects.size());
    for (const std::string& sql : selects) {
      shapes.push_back(ShapeOf(sql));
      // A new shape is prepared before anything goes out: preparing reads in between.
      PreparedName(sql, shapes.back());
    }
    for (size_t i = 0; i < selects.size(); ++i) {
      const TShape& shape = shapes[i];
      const bool mayPrepare = !shape.Numbered.empty() && FPrepared.contains(shape.Numbered);
      Send(selects[i], shape, mayPrepare, false);
      // The server goes on with a part while the next is sent: one sync point each, so a
      // failure costs only the rest of its part.
      if ((i + 1) % kAheadStatements == 0 || i + 1 == selects.size()) {
        if (PQpipelineSync(FHandle) == 0) RaiseSendFailure(selects[i]);
        FSyncPending = false;
        FAheadEnds.push_back(i + 1);
      }
    }
  } catch (const EDatabaseError&) {
    // Lost while preparing or sending: nothing is read ahead, the selects are opened in their
    // turn, and the connection, dropped once it is let go, is not used again.
    FAhead.clear();
    FAheadEnds.clear();
    FSyncPending = false;
    Leased = false;
  }
}

std::vector<TPgResult> TPgConnection::TakeAhead() {
  std::vector<TPgResult> results(FAhead.size());
  size_t begin = 0;
  std::vector<std::string> stale;
  for (const size_t end : FAheadEnds) {
    for (size_t i = begin; i < end && !Broken(); ++i) {
      TPgResult error;
      TPgResult result = ReadStatement(&error);
      if (error) {
        if (IsStalePlan(error.get())) stale.push_back(FAhead[i]);
        continue;
      }
      if (result && PQresultStatus(result.get()) == PGRES_TUPLES_OK) results[i] = std::move(result);
    }
    if (!Broken()) ReadOne(nullptr);  // up to the part's sync point
    begin = end;
  }
  for (const std::string& sql : stale) Forget(sql);
  FAhead.clear();
  FAheadEnds.clear();
  Leased = false;
  return results;
}

TPgResult TPgConnection::ReadStatement(TPgResult* error) {
  TPgResult last;
  // A statement's results end with a null; so does everything on a lost connection.
  while (TPgResult next{NextResult()}) {
    const ExecStatusType status = PQresultStatus(next.get());
    if (status == PGRES_PIPELINE_ABORTED || status == PGRES_PIPELINE_SYNC) continue;
    if (IsError(next.get())) {
      if (error != nullptr && !*error) *error = std::move(next);
      continue;
    }
    last = std::move(next);
  }
  return last;
}

TPgResult TPgConnection::RunAlone(const std::string& sql, const std::string& shown) {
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

TPgResult TPgConnection::OpenCursor(const std::string& select, const std::string& shown, int rows,
                                    std::string* name) {
  *name = "varnex_cursor_" + std::to_string(++FCursorCount);
  std::vector<std::string> batch;
  for (const std::string& given : FCursorsToClose) {
    batch.push_back("close " + given);
    FHeld.erase(given);
  }
  FCursorsToClose.clear();
  batch.push_back("declare " + *name +
                  (FHoldCursors ? " no scroll cursor with hold for " : " no scroll cursor for ") +
                  select);
  if (FHoldCursors) FHeldInTransaction.push_back(*name);
  batch.push_back("fetch " + std::to_string(rows) + " from " + *name);
  return RunBatch(batch, shown, false);
}

void TPgConnection::CloseCursorLater(std::string name, int generation) {
  if (FHeld.contains(name) || (generation == FCursorGeneration && InTransaction()))
    FCursorsToClose.push_back(std::move(name));
}

void TPgConnection::ForgetCursors() {
  std::erase_if(FCursorsToClose, [this](const std::string& name) { return !FHeld.contains(name); });
  ++FCursorGeneration;
}

void TPgConnection::EndHeldCursors(bool committed) {
  if (committed) FHeld.insert(FHeldInTransaction.begin(), FHeldInTransaction.end());
  FHeldInTransaction.clear();
  FHoldCursors = false;
}

TPgResult TPgConnection::StartStream(const std::string& sql) {
  TShape shape = ShapeOf(sql);
  if (!shape.Single) {
    // Read whole: a text of several statements cannot stream through the pipeline.
    TPgResult last = RunBatch({sql}, sql, true);
    return last;
  }
  // Asked now: while the stream runs the server reports the connection only as busy.
  FStreamInTransaction = InTransaction();
  bool mayPrepare = true;
  const TBatchHeldBack heldBack(*this, PassBatch({shape}));
  for (;;) {
    const bool prepared = Send(sql, shape, mayPrepare);
    TPosted posted = TakePosted();
    // Asked for each statement of a pipeline just before its results are read.
    PQsetSingleRowMode(FHandle);
    TPgResult first(NextResult());
    if (!first) RaiseConnection("no answer from " + FDescribed, sql);
    const bool over = PQresultStatus(first.get()) != PGRES_SINGLE_TUPLE;
    TPgResult error;
    if (IsError(first.get())) {
      ReadOne(nullptr);
      error = std::move(first);
    } else if (over) {
      ReadOne(&error);
    } else if (posted.Error || posted.Stale) {
      ReadOne(nullptr);
    }
    if (Resolve(posted)) continue;
    if (error && prepared && IsStalePlan(error.get())) {
      Forget(sql);
      mayPrepare = false;
      continue;
    }
    if (error) Raise(error.get(), sql);
    return first;
  }
}

TPgResult TPgConnection::NextInStream(const std::string& sql) {
  TPgResult next(NextResult());
  if (!next) {
    ReadOne(nullptr);
    return next;
  }
  if (IsError(next.get())) {
    ReadOne(nullptr);
    Raise(next.get(), sql);
  }
  if (PQresultStatus(next.get()) == PGRES_SINGLE_TUPLE) return next;
  TPgResult error;
  ReadOne(&error);
  if (error) Raise(error.get(), sql);
  return {};
}

void TPgConnection::AbandonStream(bool mayCancel) {
  // A cancelled statement would abort the transaction it runs in: there it is read to its end.
  const int drain =
      FStreamInTransaction && !mayCancel ? std::numeric_limits<int>::max() : kDrainBeforeCancel;
  for (int read = 0; read < drain; ++read) {
    TPgResult next(NextResult());
    if (!next || PQresultStatus(next.get()) != PGRES_SINGLE_TUPLE) {
      ReadOne(nullptr);  // the rest of the statement's results and its sync point
      return;
    }
  }
  if (PGcancel* cancel = PQgetCancel(FHandle)) {
    char reason[256];
    PQcancel(cancel, reason, sizeof reason);
    PQfreeCancel(cancel);
  }
  ReadOne(nullptr);
}

bool TPgConnection::Send(const std::string& sql, const TShape& shape, bool mayPrepare, bool sync) {
  // Inserts still waiting go out first, so that the server runs everything in order, but for
  // selects that cannot see them.
  if (!FBatchHeldBack) SendBatch();
  const bool prepared = mayPrepare && SendPrepared(sql, shape);
  if (!prepared &&
      PQsendQueryParams(FHandle, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 0)
    RaiseSendFailure(sql);
  // A sync point after every statement: each commits on its own, and a failing one spoils
  // none of those sent after it.
  if (sync && PQpipelineSync(FHandle) == 0) RaiseSendFailure(sql);
  FSyncPending = !sync;
  return prepared;
}

bool TPgConnection::SendPrepared(const std::string& sql, const TShape& shape) {
  const std::string* name = PreparedName(sql, shape);
  if (name == nullptr) return false;
  std::vector<const char*> values;
  values.reserve(shape.Literals.size());
  for (const std::string& literal : shape.Literals) values.push_back(literal.c_str());
  if (PQsendQueryPrepared(FHandle, name->c_str(), static_cast<int>(values.size()), values.data(),
                          nullptr, nullptr, 0) == 0)
    RaiseSendFailure(sql);
  return true;
}

const std::string* TPgConnection::PreparedName(const std::string& sql, const TShape& shape) {
  // A failed transaction prepares nothing; opening or ending one is not worth a prepare.
  if (shape.Numbered.empty() || InFailedTransaction() || !shape.Plain) return nullptr;
  auto known = FPrepared.find(shape.Numbered);
  if (known == FPrepared.end()) {
    if (FPreparedCount >= kMaxPrepared) return nullptr;
    // A new shape is prepared once per connection; what is in flight is read first.
    Settle();
    std::string name = "varnex_" + std::to_string(++FPreparedCount);
    // Inside a transaction a failed prepare would abort it: a savepoint takes the failure. It
    // and its release go out with the prepare, in one round trip; after a failure the release
    // is not run, and the savepoint is rolled back to.
    const bool guarded = InTransaction();
    const TShape plain;
    if (guarded) Send("savepoint varnex_prepare", plain, false, false);
    if (PQsendPrepare(FHandle, name.c_str(), shape.Numbered.c_str(),
                      static_cast<int>(shape.Literals.size()), nullptr) == 0)
      RaiseConnection("cannot prepare the statement", sql);
    if (guarded) Send("release savepoint varnex_prepare", plain, false, false);
    if (PQpipelineSync(FHandle) == 0) RaiseConnection("cannot prepare the statement", sql);
    FSyncPending = false;
    TPgResult error;
    if (guarded) ReadStatement(&error);
    ReadStatement(&error);
    if (guarded) ReadStatement(nullptr);
    ReadOne(nullptr);  // up to the sync point
    if (guarded && error && !Broken() && InFailedTransaction()) {
      RunBatch({"rollback to savepoint varnex_prepare", "release savepoint varnex_prepare"}, sql,
               false);
    }
    if (error) {
      if (Broken()) Raise(error.get(), sql);
      // Not every text prepares (parameters of undecidable type, typed literals): such shapes
      // run as plain text. A missing table may be created later, so that shape is retried.
      if (!IsSchemaMiss(Field(error.get(), PG_DIAG_SQLSTATE)))
        FPrepared.emplace(shape.Numbered, "");
      return nullptr;
    }
    known = FPrepared.emplace(shape.Numbered, std::move(name)).first;
  }
  return known->second.empty() ? nullptr : &known->second;
}

void TPgConnection::Forget(const std::string& sql) {
  // Prepared afresh next time, against the table as it now is. The old plan stays on the server
  // until the connection closes: deallocating it here could put a statement between results
  // still to be read.
  FPrepared.erase(ShapeOf(sql).Numbered);
}

TPgResult TPgConnection::ReadOne(TPgResult* error) {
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
    if (IsError(next.get())) {
      if (error != nullptr && !*error) *error = std::move(next);
      continue;
    }
    last = std::move(next);
  }
  return last;
}

TPgResult TPgConnection::ReadAll(TPgResult* error, size_t* done) {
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
    if (IsError(next.get())) {
      if (error != nullptr && !*error) *error = std::move(next);
      continue;
    }
    if (done != nullptr && (error == nullptr || !*error)) ++*done;
    last = std::move(next);
  }
  return last;
}

TPgResult TPgConnection::NextResult() {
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
      if (Field(next.get(), PG_DIAG_SQLSTATE) != kInFailedTransaction)
        FAbortedBy = ErrorText(next.get());
      break;
    default:
      break;
  }
  return next;
}

std::string TPgConnection::ErrorText(const PGresult* result) const {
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
  return message;
}

void TPgConnection::Raise(const PGresult* result, const std::string& sql, bool deferred,
                          int behind) const {
  std::string message = ErrorText(result);
  // Refused only because an earlier failure aborted the transaction: that failure is the cause.
  if (Field(result, PG_DIAG_SQLSTATE) == kInFailedTransaction && !FAbortedBy.empty())
    message = FAbortedBy + " (which aborted the transaction: this statement was refused, " +
              kInFailedTransaction + ")";
  if (Broken()) message += " (the connection to " + FDescribed + " is lost)";
  throw EDatabaseError(ScrubSecret(WithLoss(message), FSecret), ScrubSecret(sql, FSecret), deferred,
                       behind);
}

void TPgConnection::RaiseConnection(const std::string& what, const std::string& sql) const {
  std::string message = what;
  if (std::string reason = OneLine(PQerrorMessage(FHandle)); !reason.empty())
    message += ": " + reason;
  throw EDatabaseError(ScrubSecret(WithLoss(message), FSecret), ScrubSecret(sql, FSecret));
}

void TPgConnection::RaiseSendFailure(const std::string& sql) {
  // A connection that cannot be written to is gone, though libpq may not have marked it so yet.
  FSendFailed = true;
  RaiseConnection("cannot send the statement", sql);
}

std::string TPgConnection::WithLoss(std::string message) const {
  if (FHeldLock.empty() || !Broken()) return message;
  return FHeldLock + " was lost: " + message;
}
