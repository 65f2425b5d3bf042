// One libpq connection in pipeline mode, with the statements it has prepared.
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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
  // Runs the statements in one round trip, behind the writes on their way; raises the first
  // failure (a posted write's, as Settle would). Returns the last result.
  TPgResult RunAll(const std::vector<std::string>& sqls) {
    return RunBatch(sqls, sqls.back(), false);
  }
  // Runs the statement unprepared; its errors name `shown`, the statement the caller gave.
  TPgResult RunAs(const std::string& sql, const std::string& shown);
  // Sends a statement without waiting for its result, which the next statement on this
  // connection reads (its round trip then serves both). Outside a transaction one at a time:
  // a second waits for the first, so a failed one stops everything written after it. Inside
  // one up to kMaxInFlight, then the older half is read: after a failed one the server runs
  // none of those behind it (the transaction is aborted), and the error says how many they are.
  void Post(const std::string& sql);
  static constexpr size_t kMaxInFlight = 64;
  static constexpr size_t kPostedPerFlush = 8;
  // Inside a group's transaction (SetBatching), inserts of one shape in a row go out together,
  // up to kBatchRows in one statement of many rows under a savepoint of its own. A failure of
  // that statement is rolled back to the savepoint, and its rows are run again one by one, so
  // that the failure raised is the failing row's own, as if each had been sent alone.
  static constexpr size_t kBatchRows = 16;
  void SetBatching(bool on) { FBatching = on; }
  // Reads the results of the posted statements; raises the first error, naming that statement.
  void Settle();
  // Opens a transaction without waiting for the answer, which comes with the next statement's.
  void PostBegin();
  bool HasPosted() const { return !FPosted.empty() || !FBatch.Rows.empty(); }

  // Sends every select, each followed by a sync point, behind the writes still on their way,
  // and reads them all in one round trip: element i is selects[i]'s whole result, null where it
  // failed or was not run. Inside a transaction a savepoint takes a select's failure, so the
  // transaction goes on as if none had been sent. Raises only for a posted write's failure (as
  // Settle) or a lost connection.
  std::vector<TPgResult> ReadAhead(const std::vector<std::string>& selects);
  // Sent in parts of at most this many, and this many bytes, each read before the next is sent:
  // a part fits into the socket's buffer, so sending it never waits for a server that waits for
  // its answers to be read.
  static constexpr size_t kAheadStatements = 64;
  static constexpr size_t kAheadBytes = 16 << 10;

  // Sends the selects on a connection with nothing else on its way and outside a transaction,
  // in parts of kAheadStatements each ending in a sync point, and leases it until TakeAhead.
  void SendAhead(const std::vector<std::string>& selects);
  // Reads what SendAhead sent: element i is the i-th select's whole result, null where it failed
  // or was not run (behind a failure in its part, or on a lost connection). Raises nothing.
  std::vector<TPgResult> TakeAhead();

  // Sends the statement in single-row mode and returns its first result: a row, the end of
  // an empty result, or a command's status. Raises for an error.
  TPgResult StartStream(const std::string& sql);
  // The next result of the stream; null once the stream is over. Raises for an error.
  TPgResult NextInStream(const std::string& sql);
  // Ends a stream that is not read to its end, cancelling the statement when much is left
  // (outside a transaction only).
  // `mayCancel` cancels inside a transaction too: the caller then rolls back to a savepoint
  // that holds nothing else.
  void AbandonStream(bool mayCancel = false);

  bool Broken() const { return FSendFailed || PQstatus(FHandle) != CONNECTION_OK; }
  // Inside a transaction block, opened by Begin or by a caller's "begin".
  bool InTransaction() const;
  bool InFailedTransaction() const { return PQtransactionStatus(FHandle) == PQTRANS_INERROR; }

  // Cursors read selects inside a transaction, where the connection cannot stream one. They
  // end with their transaction, so those given up are closed only while it lasts. Opening
  // returns the first `rows` rows.
  TPgResult OpenCursor(const std::string& select, const std::string& shown, int rows,
                       std::string* name);
  int CursorGeneration() const { return FCursorGeneration; }
  void CloseCursorLater(std::string name, int generation);
  // A transaction began or ended: its cursors are gone, but those held past a commit.
  void ForgetCursors();
  // Cursors declared from now on in this transaction are held past its commit (a group of
  // writes ends while a large select is still read), until the transaction ends.
  void HoldCursors() { FHoldCursors = true; }
  // The transaction ended: committed, its held cursors stay until closed; else they are gone.
  void EndHeldCursors(bool committed);

  // Set while a data set streams from this connection: nothing else may use it then.
  bool Leased = false;

  // What the session holds that its end lets go ("the ledger's lock"); empty for nothing. Once
  // the connection is lost its errors begin "<held> was lost: ", whichever statement met it.
  void SetHeld(std::string held) { FHeldLock = std::move(held); }

 private:
  struct TShape;
  struct TPosted {
    std::string Sql;
    TPgResult Error;
    bool Stale = false;  // failed only because its prepared plan no longer fits the table
    int Behind = 1;      // the failed one and the posted ones after it
    std::vector<std::string> Rows;  // a failed batch's inserts, to be run one by one
  };
  struct TPostedWrite {
    std::string Sql;
    bool Prepared = false;
    bool Synced = true;  // a sync point was sent right behind it
    // A batch: its inserts, sent as one statement between a savepoint and its release, and
    // that statement's shape.
    std::vector<std::string> Rows;
    std::string Shape;
  };
  // Inserts waiting to go out together: the shape they share, and where its row of values
  // begins; their texts and their values in order.
  struct TBatch {
    std::string Shape;
    size_t Tuple = 0;
    // The inserts' table, when nothing but a statement naming it can see them; else empty,
    // and the batch goes out before any other statement.
    std::string Table;
    std::vector<std::string> Rows;
    std::vector<std::string> Literals;
  };
  // The statement's literals lifted out and numbered $1..$n, when it can be prepared: one
  // statement, no dollar signs of its own, and every `?` of the skeleton a lifted literal.
  TShape ShapeOf(std::string_view sql);
  // What ShapeOf reads from a skeleton, once per skeleton.
  struct TSkeletonReading {
    bool Single = false;
    bool Plain = false;
    bool Write = false;
    bool Query = false;    // a select, insert, update or delete, which may be prepared
    size_t Marks = 0;      // the skeleton's `?`, lifted or not
    std::string Numbered;  // each `?` as $1..$n
    // Where Numbered's row of values begins when it is "insert into T (a, ...) values ($1, ...)"
    // and nothing else; npos for any other text.
    size_t Tuple = std::string::npos;
    std::string Table;                                      // that T, lower case
    std::shared_ptr<const std::vector<std::string>> Reads;  // see TShape
  };
  // Whether anything other than the table itself may see or be written by an insert into
  // `table` (a rule, a view over it, a trigger, an inheritance tree): asked of the server once
  // per table, and again after this connection changed the schema.
  bool Reached(const std::string& table);
  // Whether statements of these shapes may go out ahead of the waiting batch: sure selects
  // none of whose names is the batch's table, which nothing else reaches.
  bool PassBatch(const std::vector<TShape>& shapes) const;
  // Set while statements pass the waiting batch: Send and TakePosted leave it waiting. Once
  // set, it holds for everything sent until the outermost holder ends (a savepoint rolled back
  // to after a select failed must not be preceded by the inserts).
  struct TBatchHeldBack {
    TPgConnection& Connection;
    bool Before;
    TBatchHeldBack(TPgConnection& connection, bool held)
        : Connection(connection), Before(connection.FBatchHeldBack) {
      Connection.FBatchHeldBack = Before || held;
    }
    // A statement sent ahead failed and aborted the transaction: the inserts would have run in
    // it before that statement, and go with it; the error raised is that statement's.
    ~TBatchHeldBack() {
      Connection.FBatchHeldBack = Before;
      if (!Before && Connection.InFailedTransaction()) Connection.FBatch = TBatch();
    }
    TBatchHeldBack(const TBatchHeldBack&) = delete;
    TBatchHeldBack& operator=(const TBatchHeldBack&) = delete;
  };
  // Sends the waiting batch (as a single statement when it holds one row).
  void SendBatch();
  // The last batch statement built: the inserts' shape, how many rows, its text.
  struct TBatchText {
    std::string Shape;
    size_t Rows = 0;
    std::string Text;
  };
  // Posts one write, waiting for older ones first where it must; `rows` are a batch's inserts,
  // which `sql` and `shape` send together.
  void PostWrite(const std::string& sql, const TShape& shape, std::vector<std::string> rows);
  // The rows of a failed batch, run one by one after its savepoint is rolled back to: the first
  // that fails becomes `posted`'s failure; when none does, the batch's own failure stands.
  void RunRowsAlone(TPosted& posted);
  static constexpr size_t kMaxSkeletons = 1024;
  // Sends the statements, each followed by a sync point, and reads them (a posted statement
  // first); raises the first error, naming `shown`.
  TPgResult RunBatch(const std::vector<std::string>& sqls, const std::string& shown,
                     bool mayPrepare);
  // One part of ReadAhead: selects [begin, end) of `all` into `results`; false when the rest is
  // not to be read ahead (a failed transaction, a lost connection, a write run again).
  bool ReadAheadPart(const std::vector<std::string>& all, size_t begin, size_t end,
                     std::vector<TPgResult>& results);
  // A text of several statements, outside the pipeline.
  TPgResult RunAlone(const std::string& sql, const std::string& shown);
  // Sends prepared when the statement's shape allows it; returns whether it did.
  // `sync`: a sync point follows (see Send's body); without one the statement waits in the
  // output buffer for the next.
  bool Send(const std::string& sql, const TShape& shape, bool mayPrepare, bool sync = true);
  bool SendPrepared(const std::string& sql, const TShape& shape);
  // The name the shape is prepared under, preparing it first when new (which reads what is in
  // flight); null when it does not prepare.
  const std::string* PreparedName(const std::string& sql, const TShape& shape);
  // Reads the posted statements' results, the oldest `atMost` (all of them once one failed);
  // returns the first failure.
  TPosted TakePosted(size_t atMost = std::numeric_limits<size_t>::max());
  // Raises a posted statement's error; runs it again when its plan was stale and returns true:
  // whatever was sent after it must then be sent again.
  bool Resolve(TPosted& posted);
  void Forget(const std::string& sql);
  // The results of a posted statement, with its sync point when it has one.
  void ReadPosted(const TPostedWrite& write, TPgResult* error);
  // The results of one statement of a part without sync points, up to its end.
  TPgResult ReadStatement(TPgResult* error);
  // PQgetResult, noting the failure that aborts a transaction: one read and dropped (a stream
  // drained, a lookup read ahead) would otherwise leave only "25P02 current transaction is
  // aborted" to be shown for the statements after it.
  TPgResult NextResult();
  // The results of one statement up to its sync point; an error is returned for the caller.
  TPgResult ReadOne(TPgResult* error);
  // The results of a simple query; `done` counts those before its first error.
  TPgResult ReadAll(TPgResult* error, size_t* done = nullptr);
  // `deferred`: the statement was posted, and a later one reads its failure.
  [[noreturn]] void Raise(const PGresult* result, const std::string& sql, bool deferred = false,
                          int behind = 1) const;
  [[noreturn]] void RaiseConnection(const std::string& what, const std::string& sql) const;
  [[noreturn]] void RaiseSendFailure(const std::string& sql);
  // The message with what the session held put first when the connection is lost.
  std::string WithLoss(std::string message) const;
  // "PostgreSQL error STATE: message; detail; hint: ...".
  std::string ErrorText(const PGresult* result) const;

  PGconn* FHandle = nullptr;
  std::string FDescribed;
  std::string FSecret;
  // Statement shape (literals as $n) -> prepared statement name; "" when it does not prepare.
  std::unordered_map<std::string, std::string> FPrepared;
  std::unordered_map<std::string, TSkeletonReading> FSkeletons;
  // The last statement lifted, kept so that the next one allocates nothing for it.
  std::string FSkeleton;
  std::vector<std::string_view> FLiteralViews;
  bool FBatching = false;
  TBatch FBatch;
  bool FBatchHeldBack = false;
  // Reached's answers, per table.
  std::unordered_map<std::string, bool> FReached;
  TBatchText FBatchText;
  // Inserts handed over before the current statement, taken out of the batch being sent and
  // not posted yet (-1 while that statement is the batch's last row, before it is sent).
  std::ptrdiff_t FUnposted = 0;
  int FPreparedCount = 0;
  // The posted statements whose results are still to be read, oldest first.
  std::deque<TPostedWrite> FPosted;
  // Where the connection stood when the first was posted (it shows "busy" until they are read).
  PGTransactionStatusType FPostedIn = PQTRANS_IDLE;
  // What SendAhead sent and TakeAhead is still to read: the texts, and where each part ends.
  std::vector<std::string> FAhead;
  std::vector<size_t> FAheadEnds;
  // The last statement sent has no sync point behind it.
  bool FSyncPending = false;
  bool FSendFailed = false;
  // ErrorText of the last failure other than 25P02 since the last statement that succeeded:
  // while a transaction is aborted, the failure that aborted it.
  std::string FAbortedBy;
  bool FStreamInTransaction = false;
  int FCursorCount = 0;
  int FCursorGeneration = 0;
  std::vector<std::string> FCursorsToClose;
  std::string FHeldLock;
  bool FHoldCursors = false;
  std::vector<std::string> FHeldInTransaction;  // declared with hold in the open transaction
  std::unordered_set<std::string> FHeld;        // held past a commit, not closed yet
};
