// One libpq connection in pipeline mode, with the statements it has prepared.
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/pg/TPgHeldCursors.h"
#include "host/db/pg/TPgInsertBatch.h"
#include "host/db/pg/TPgLink.h"
#include "host/db/pg/TPgPipeline.h"
#include "host/db/pg/TPgPreparedStatements.h"
#include "host/db/pg/TPgReadAhead.h"
#include "host/db/pg/TPgResult.h"
#include "host/db/pg/TPgShapeReader.h"
#include "host/db/pg/TPgStream.h"

// The connection puts its parts together: the link (TPgLink), the statements it prepared
// (TPgPreparedStatements), the writes on their way (TPgPipeline), the inserts held back to go
// out together (TPgInsertBatch), the selects read ahead (TPgReadAhead), a stream (TPgStream)
// and its cursors (TPgHeldCursors); each states its own states. Invariants across them:
// statements reach the server in the order they were given, but for a sure select of other
// tables, which may pass the inserts held back; whatever reads results first reads those of
// the writes on their way; a failure is raised once, by the statement that reads it, naming the
// statement that failed.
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
  static constexpr size_t kMaxInFlight = TPgPipeline::kMaxInFlight;
  static constexpr size_t kPostedPerFlush = TPgPipeline::kPostedPerFlush;
  // Inside a transaction (SetBatching), inserts of one shape in a row go out together, up to
  // kBatchRows in one statement of many rows under a savepoint of its own. A failure of that
  // statement is rolled back to the savepoint, and its rows are run again one by one, so that
  // the failure raised is the failing row's own, as if each had been sent alone.
  static constexpr size_t kBatchRows = TPgInsertBatch::kRows;
  void SetBatching(bool on) { FBatching = on; }
  // Reads the results of the posted statements; raises the first error, naming that statement.
  void Settle();
  // Opens a transaction without waiting for the answer, which comes with the next statement's.
  void PostBegin();
  bool HasPosted() const { return !FPipeline.Empty() || !FBatch.Empty(); }

  // Sends every select, each followed by a sync point, behind the writes still on their way,
  // and reads them all in one round trip: element i is selects[i]'s whole result, null where it
  // failed or was not run. Inside a transaction a savepoint takes a select's failure, so the
  // transaction goes on as if none had been sent. Raises only for a posted write's failure (as
  // Settle) or a lost connection.
  std::vector<TPgResult> ReadAhead(const std::vector<std::string>& selects) {
    return FAhead.Read(*this, selects);
  }
  // Sent in parts of at most this many, and this many bytes (see TPgReadAhead).
  static constexpr size_t kAheadStatements = TPgReadAhead::kStatements;
  static constexpr size_t kAheadBytes = TPgReadAhead::kBytes;

  // Sends the selects on a connection with nothing else on its way and outside a transaction
  // (but a snapshot reader's, ReadsSnapshot), in parts of kAheadStatements each ending in a sync
  // point, and leases it until TakeAhead.
  void SendAhead(const std::vector<std::string>& selects) { FAhead.Send(*this, selects); }
  // Reads what SendAhead sent: element i is the i-th select's whole result, null where it failed
  // or was not run (behind a failure in its part, or on a lost connection). Raises nothing.
  std::vector<TPgResult> TakeAhead() { return FAhead.Take(*this); }

  // Sends the statement in single-row mode and returns its first result: a row, the end of
  // an empty result, or a command's status. Raises for an error.
  TPgResult StartStream(const std::string& sql) { return FStream.Start(*this, sql); }
  // The next result of the stream; null once the stream is over. Raises for an error.
  TPgResult NextInStream(const std::string& sql) { return FStream.Next(FLink, sql); }
  // Ends a stream that is not read to its end, cancelling the statement when much is left
  // (outside a transaction only).
  // `mayCancel` cancels inside a transaction too: the caller then rolls back to a savepoint
  // that holds nothing else.
  void AbandonStream(bool mayCancel = false) { FStream.Abandon(FLink, mayCancel); }

  // A select that reads tables and writes nothing, read as the connection sends it.
  bool SureSelect(const std::string& sql) { return FShapes.Read(sql).Reads != nullptr; }

  bool Broken() const { return FLink.Broken(); }
  // Inside a transaction block, opened by Begin or by a caller's "begin".
  bool InTransaction() const;
  bool InFailedTransaction() const { return FLink.InFailedTransaction(); }

  // Cursors read selects inside a transaction, where the connection cannot stream one. They
  // end with their transaction, so those given up are closed only while it lasts. Opening
  // returns the first `rows` rows.
  TPgResult OpenCursor(const std::string& select, const std::string& shown, int rows,
                       std::string* name) {
    return RunBatch(FCursors.Open(select, rows, name), shown, false);
  }
  int CursorGeneration() const { return FCursors.Generation(); }
  void CloseCursorLater(std::string name, int generation) {
    FCursors.CloseLater(std::move(name), generation, InTransaction());
  }
  // A transaction began or ended: its cursors are gone, but those held past a commit.
  void ForgetCursors() { FCursors.Forget(); }
  // Cursors declared from now on in this transaction are held past its commit (a group of
  // writes ends while a large select is still read), until the transaction ends.
  void HoldCursors() { FCursors.Hold(); }
  // The transaction ended: committed, its held cursors stay until closed; else they are gone.
  void EndHeldCursors(bool committed) { FCursors.EndHeld(committed); }

  // Set while a data set streams from this connection: nothing else may use it then.
  bool Leased = false;
  // Inside a read-only transaction that imported another session's snapshot, for SendAhead only.
  bool ReadsSnapshot = false;

  // What the session holds that its end lets go ("the ledger's lock"); empty for nothing. Once
  // the connection is lost its errors begin "<held> was lost: ", whichever statement met it.
  void SetHeld(std::string held) { FLink.SetHeld(std::move(held)); }

 private:
  friend class TPgReadAhead;
  friend class TPgStream;
  using TFailure = TPgPipeline::TFailure;

  // Set while statements pass the inserts held back: Send and TakePosted leave them waiting.
  // Once set, it holds for everything sent until the outermost holder ends (a savepoint rolled
  // back to after a select failed must not be preceded by the inserts). A statement sent ahead
  // that failed and aborted the transaction takes the inserts with it: they would have run in
  // it before that statement, and the error raised is that statement's.
  class TBatchHeldBack {
   public:
    TBatchHeldBack(TPgConnection& connection, bool held)
        : FConnection(connection), FBefore(connection.FBatchHeldBack) {
      FConnection.FBatchHeldBack = FBefore || held;
    }
    ~TBatchHeldBack() {
      FConnection.FBatchHeldBack = FBefore;
      if (!FBefore && FConnection.InFailedTransaction()) FConnection.FBatch.Drop();
    }
    TBatchHeldBack(const TBatchHeldBack&) = delete;
    TBatchHeldBack& operator=(const TBatchHeldBack&) = delete;

   private:
    TPgConnection& FConnection;
    bool FBefore;
  };

  // Whether anything other than the table itself may see or be written by an insert into
  // `table` (a rule, a view over it, a trigger, an inheritance tree): asked of the server once
  // per table, and again after this connection changed the schema.
  bool Reached(const std::string& table);
  // Sends the inserts held back (as a single statement when they are one row).
  // `endsWithCurrent`: the last of them is the statement being handed over now.
  void SendBatch(bool endsWithCurrent = false);
  // Posts one write, waiting for older ones first where it must; `rows` are a batch's inserts,
  // which `sql` and `shape` send together.
  void PostWrite(const std::string& sql, const TPgShape& shape, std::vector<std::string> rows);
  // Sends the statements, each followed by a sync point, and reads them (a posted statement
  // first); raises the first error, naming `shown`.
  TPgResult RunBatch(const std::vector<std::string>& sqls, const std::string& shown,
                     bool mayPrepare);
  // Sends prepared when the statement's shape allows it; returns whether it did.
  // `sync`: a sync point follows (see Send's body); without one the statement waits in the
  // output buffer for the next.
  bool Send(const std::string& sql, const TPgShape& shape, bool mayPrepare, bool sync = true);
  // The name the shape is prepared under, preparing it first when new (which reads what is in
  // flight); null when it does not prepare.
  const std::string* PreparedName(const std::string& sql, const TPgShape& shape);
  // Reads the posted statements' results, the oldest `atMost` (all of them once one failed);
  // returns the first failure.
  TFailure TakePosted(size_t atMost = std::numeric_limits<size_t>::max());
  // Raises a posted statement's error; runs it again when its plan was stale and returns true:
  // whatever was sent after it must then be sent again.
  bool Resolve(TFailure& posted);
  void Forget(const std::string& sql) { FPrepared.Forget(FShapes.Read(sql).Numbered); }

  TPgLink FLink;
  TPgShapeReader FShapes;
  TPgPreparedStatements FPrepared;
  TPgPipeline FPipeline{FLink, FShapes, FPrepared};
  TPgInsertBatch FBatch;
  bool FBatching = false;
  bool FBatchHeldBack = false;
  TPgReadAhead FAhead;
  TPgStream FStream;
  TPgHeldCursors FCursors;
};
