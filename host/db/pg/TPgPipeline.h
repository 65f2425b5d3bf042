// The writes a PostgreSQL connection has sent and whose results are still to be read: a run's
// writes cost no round trip of their own, their answers come with the next statement's.
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "host/db/pg/TPgLink.h"
#include "host/db/pg/TPgPreparedStatements.h"
#include "host/db/pg/TPgResult.h"
#include "host/db/pg/TPgShapeReader.h"

// States: idle (nothing posted), or posted (1 to kMaxInFlight writes on their way, oldest
// first). Outside a transaction at most one write is posted, followed by its sync point; inside
// one, up to kMaxInFlight without sync points. While a batch is being handed over (Handing),
// its rows not posted yet count among those behind an older failure. Invariants: PostedIn is
// where the connection stood when the first write was posted (libpq shows it "busy" until they
// are read); a failure read counts itself and every row behind it, each insert of a batch by
// itself, so that the caller knows how many of its statements took no effect.
class TPgPipeline {
 public:
  static constexpr size_t kMaxInFlight = 64;
  static constexpr size_t kPostedPerFlush = 8;

  struct TWrite {
    std::string Sql;
    bool Prepared = false;
    bool Synced = true;  // a sync point was sent right behind it
    // A batch: its inserts, sent as one statement between a savepoint and its release, and
    // that statement's shape.
    std::vector<std::string> Rows;
    std::string Shape;
  };
  // The first failure read, if any.
  struct TFailure {
    std::string Sql;
    TPgResult Error;
    bool Stale = false;  // failed only because its prepared plan no longer fits the table
    int Behind = 1;      // the failed one and the posted ones after it
    std::vector<std::string> Rows;  // a failed batch's inserts, to be run one by one
  };

  TPgPipeline(TPgLink& link, TPgShapeReader& shapes, TPgPreparedStatements& prepared)
      : FLink(link), FShapes(shapes), FPrepared(prepared) {}

  bool Empty() const { return FPosted.empty(); }
  size_t Size() const { return FPosted.size(); }
  // Where the connection stands, as far as the writes on their way let it be known.
  PGTransactionStatusType Status() const {
    return FPosted.empty() ? PQtransactionStatus(FLink.Handle()) : FPostedIn;
  }
  // Before the first write is posted: where the connection stands.
  void StartAt(PGTransactionStatusType status) {
    if (FPosted.empty()) FPostedIn = status;
  }
  // What follows may be posted as where `status` says, whatever libpq shows.
  void Assume(PGTransactionStatusType status) { FPostedIn = status; }
  void Push(TWrite write);

  // A batch of `rows` inserts is being handed over; `endsWithCurrent`: its last row is the
  // statement being handed over now, which the caller does not count as handed yet.
  void BeginHanding(size_t rows, bool endsWithCurrent) { FHanding = {rows, endsWithCurrent}; }
  void EndHanding() { FHanding = {}; }

  // Reads the oldest `atMost` results (all of them once one failed); `waiting` inserts held
  // back behind them count among those behind a failure. Returns the first failure.
  TFailure Take(size_t atMost = std::numeric_limits<size_t>::max(), size_t waiting = 0);
  // The rows of a failed batch, run one by one after its savepoint is rolled back to: the first
  // that fails becomes `failure`'s; when none does, the batch's own failure stands.
  void RunRowsAlone(TFailure& failure);
  // Lost with the link: nothing is read any more.
  void Clear() { FPosted.clear(); }
  // Where the connection closes: the writes are awaited, so they have taken effect; their
  // failures can no longer be raised.
  void AwaitAtClose();

 private:
  // The invariants above, checked in debug builds.
  void CheckInvariants() const;
  // The results of a posted write, with its sync point when it has one.
  void ReadPosted(const TWrite& write, TPgResult* error);
  // Rows of the batch being handed over that are not posted yet.
  size_t Unposted() const;

  TPgLink& FLink;
  TPgShapeReader& FShapes;
  TPgPreparedStatements& FPrepared;
  std::deque<TWrite> FPosted;
  PGTransactionStatusType FPostedIn = PQTRANS_IDLE;
  struct THanding {
    size_t Rows = 0;  // not posted yet
    bool EndsWithCurrent = false;
  } FHanding;
};
