// One libpq connection in pipeline mode: statements (prepared where they allow), writes whose
// result is read with the next statement, inserts sent together.
#include "host/db/pg/TPgConnection.h"

#include <algorithm>
#include <string_view>

#include "host/QuotedStr.h"

TPgConnection::TPgConnection(const std::string& target, std::string described, std::string secret)
    : FLink(target, std::move(described), std::move(secret)) {}

TPgConnection::~TPgConnection() {
  // A posted statement is awaited, so it has taken effect once the database is closed. Its
  // failure can no longer be raised here: the host flushes where a run ends.
  FPipeline.AwaitAtClose();
}

bool TPgConnection::InTransaction() const {
  const PGTransactionStatusType status = FPipeline.Status();
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

TPgResult TPgConnection::Run(const std::string& sql) {
  return RunBatch({sql}, sql, true);
}

TPgResult TPgConnection::RunAs(const std::string& sql, const std::string& shown) {
  return RunBatch({sql}, shown, false);
}

void TPgConnection::Post(const std::string& sql) {
  TPgShape shape = FShapes.Read(sql);
  // Only the rows a run writes are posted. Anything else runs at once: whether the connection
  // is inside a transaction must be known before the next statement picks its connection, and
  // a change of the schema is awaited before anyone relies on it.
  if (!shape.Single || !shape.Write) {
    Settle();
    // What reaches a table may change with the schema.
    FBatch.ForgetReaches();
    RunBatch({sql}, sql, true);
    return;
  }
  if (FPipeline.Status() == PQTRANS_INTRANS && FBatching && shape.Tuple != std::string::npos) {
    if (!FBatch.Takes(shape)) SendBatch();
    // Asked before the batch begins, so that nothing waits behind the question.
    const bool reached = FBatch.Empty() && Reached(shape.Table);
    FBatch.Add(sql, std::move(shape), reached);
    // This insert was not handed over before: a failure read meanwhile does not count it.
    if (FBatch.Full()) SendBatch(true);
    return;
  }
  SendBatch();
  PostWrite(sql, shape, {});
}

void TPgConnection::PostWrite(const std::string& sql, const TPgShape& shape,
                              std::vector<std::string> rows) {
  const PGTransactionStatusType status = FPipeline.Status();
  const bool inTransaction = status == PQTRANS_INTRANS;
  if (!inTransaction) {
    Settle();
    FPipeline.StartAt(PQtransactionStatus(FLink.Handle()));
  } else if (FPipeline.Size() >= kMaxInFlight) {
    // The older half only: the server goes on with the younger while more are sent.
    TFailure posted = TakePosted(kMaxInFlight / 2);
    Resolve(posted);
  } else {
    FPipeline.StartAt(status);
  }
  const bool batch = !rows.empty();
  // A batch goes only prepared (a new shape is prepared here): it has no text of its own to
  // run as written.
  if (batch && PreparedName(sql, shape) == nullptr) {
    for (const std::string& row : rows) PostWrite(row, FShapes.Read(row), {});
    return;
  }
  // Inside a transaction no sync point follows: a failure aborts those behind it all the same,
  // and the statements go out, and their answers come back, together.
  const TPgShape plain;
  if (batch) Send("savepoint varnex_batch", plain, false, false);
  const bool prepared = Send(sql, shape, true, !inTransaction);
  if (batch) Send("release savepoint varnex_batch", plain, false, false);
  std::string batchShape = batch ? shape.Numbered : std::string();
  FPipeline.Push({sql, prepared, !inTransaction, std::move(rows), std::move(batchShape)});
  // Out in small bunches, so the server works on them while more are made.
  if (inTransaction && FPipeline.Size() % kPostedPerFlush == 0) FLink.FlushSome(sql);
}

void TPgConnection::SendBatch(bool endsWithCurrent) {
  if (FBatch.Empty()) return;
  TPgInsertBatch::TStatement batch = FBatch.Take();
  // Until they are posted, a failure read of an older write counts them among those behind it.
  FPipeline.BeginHanding(batch.Rows.size(), endsWithCurrent);
  struct THanded {
    TPgPipeline& Pipeline;
    ~THanded() { Pipeline.EndHanding(); }
  } handed{FPipeline};
  if (batch.Rows.size() > 1) {
    const std::string first = batch.Rows.front();
    PostWrite(first, batch.All, std::move(batch.Rows));
    return;
  }
  for (const std::string& row : batch.Rows) PostWrite(row, FShapes.Read(row), {});
}

bool TPgConnection::Reached(const std::string& table) {
  if (InFailedTransaction()) return true;
  if (const std::optional<bool> known = FBatch.Reach(table)) return *known;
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
  FBatch.NoteReach(table, reached);
  return reached;
}

void TPgConnection::Settle() {
  TFailure posted = TakePosted();
  Resolve(posted);
}

TPgConnection::TFailure TPgConnection::TakePosted(size_t atMost) {
  // Lost with the connection: the loss is raised where it was met, or by the next statement.
  if (Broken()) {
    FPipeline.Clear();
    FBatch.Drop();
    FLink.DropSyncPending();
    return {};
  }
  if (!FBatchHeldBack) SendBatch();
  TFailure posted = FPipeline.Take(atMost, FBatchHeldBack ? FBatch.Size() : 0);
  // The inserts held back come after the failure: inside its transaction they would not run.
  if (posted.Error || posted.Stale) FBatch.Drop();
  return posted;
}

bool TPgConnection::Send(const std::string& sql, const TPgShape& shape, bool mayPrepare,
                         bool sync) {
  // Inserts still waiting go out first, so that the server runs everything in order, but for
  // selects that cannot see them.
  if (!FBatchHeldBack) SendBatch();
  bool prepared = false;
  if (const std::string* name = mayPrepare ? PreparedName(sql, shape) : nullptr) {
    std::vector<const char*> values;
    values.reserve(shape.Literals.size());
    for (const std::string& literal : shape.Literals) values.push_back(literal.c_str());
    FLink.SendPrepared(*name, values, sql);
    prepared = true;
  } else {
    FLink.SendText(sql);
  }
  // A sync point after every statement: each commits on its own, and a failing one spoils
  // none of those sent after it.
  if (sync) FLink.Sync(sql);
  return prepared;
}

void TPgConnection::PostBegin() {
  Settle();
  Send("begin", FShapes.Read("begin"), false);
  FPipeline.Push({"begin", false, true, {}, {}});
  // A "begin" on an idle connection cannot fail but for a lost connection, which the next
  // statement finds: what follows may be posted as in a transaction.
  FPipeline.Assume(PQTRANS_INTRANS);
}

bool TPgConnection::Resolve(TFailure& posted) {
  // Only now is nothing else on its way: whatever the caller sent behind the batch is read. It
  // was skipped up to a sync point (a commit too), so the transaction is still there.
  if (!posted.Rows.empty()) FPipeline.RunRowsAlone(posted);
  if (posted.Error) FLink.Raise(posted.Error.get(), posted.Sql, true, posted.Behind);
  if (!posted.Stale) return false;
  // Statements sent after it ran without its effect: the caller sends them again.
  Forget(posted.Sql);
  posted.Stale = false;
  RunBatch({posted.Sql}, posted.Sql, false);
  return true;
}

TPgResult TPgConnection::RunBatch(const std::vector<std::string>& sqls, const std::string& shown,
                                  bool mayPrepare) {
  std::vector<TPgShape> shapes;
  shapes.reserve(sqls.size());
  bool alone = false;
  for (const std::string& sql : sqls) {
    shapes.push_back(FShapes.Read(sql));
    if (!shapes.back().Single) alone = true;
  }
  if (alone) {
    Settle();
    TPgResult last;
    for (const std::string& sql : sqls) last = FLink.RunAlone(sql, shown);
    return last;
  }
  mayPrepare = mayPrepare && sqls.size() == 1;
  const TBatchHeldBack heldBack(*this, FBatch.Passes(shapes));
  for (;;) {
    std::vector<bool> prepared;
    for (size_t i = 0; i < sqls.size(); ++i)
      prepared.push_back(Send(sqls[i], shapes[i], mayPrepare));
    TFailure posted = TakePosted();
    TPgResult error;
    TPgResult last;
    size_t failed = 0;
    for (size_t i = 0; i < sqls.size(); ++i) {
      TPgResult mine;
      TPgResult result = FLink.ReadOne(&mine);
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
    if (error) FLink.Raise(error.get(), shown);
    if (!last) FLink.RaiseConnection("no answer from " + FLink.Described(), shown);
    return last;
  }
}

const std::string* TPgConnection::PreparedName(const std::string& sql, const TPgShape& shape) {
  // A failed transaction prepares nothing; opening or ending one is not worth a prepare.
  if (shape.Numbered.empty() || InFailedTransaction() || !shape.Plain) return nullptr;
  if (FPrepared.StateOf(shape.Numbered) != TPgPreparedStatements::TState::Unknown)
    return FPrepared.NameOf(shape.Numbered);
  if (!FPrepared.HasRoom()) return nullptr;
  // A new shape is prepared once per connection; what is in flight is read first.
  Settle();
  std::string name = FPrepared.NewName();
  // Inside a transaction a failed prepare would abort it: a savepoint takes the failure. It
  // and its release go out with the prepare, in one round trip; after a failure the release
  // is not run, and the savepoint is rolled back to.
  const bool guarded = InTransaction();
  const TPgShape plain;
  if (guarded) Send("savepoint varnex_prepare", plain, false, false);
  if (PQsendPrepare(FLink.Handle(), name.c_str(), shape.Numbered.c_str(),
                    static_cast<int>(shape.Literals.size()), nullptr) == 0)
    FLink.RaiseConnection("cannot prepare the statement", sql);
  if (guarded) Send("release savepoint varnex_prepare", plain, false, false);
  if (PQpipelineSync(FLink.Handle()) == 0)
    FLink.RaiseConnection("cannot prepare the statement", sql);
  FLink.DropSyncPending();
  TPgResult error;
  if (guarded) FLink.ReadStatement(&error);
  FLink.ReadStatement(&error);
  if (guarded) FLink.ReadStatement(nullptr);
  FLink.ReadOne(nullptr);  // up to the sync point
  if (guarded && error && !Broken() && InFailedTransaction()) {
    RunBatch({"rollback to savepoint varnex_prepare", "release savepoint varnex_prepare"}, sql,
             false);
  }
  if (error) {
    if (Broken()) FLink.Raise(error.get(), sql);
    // Not every text prepares (parameters of undecidable type, typed literals): such shapes
    // run as plain text. A missing table may be created later, so that shape is retried.
    if (!IsSchemaMiss(PgField(error.get(), PG_DIAG_SQLSTATE))) FPrepared.Refused(shape.Numbered);
    return nullptr;
  }
  return &FPrepared.Prepared(shape.Numbered, std::move(name));
}
