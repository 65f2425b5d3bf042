// Posted writes and the reading of their results.
#include "host/db/pg/TPgPipeline.h"

#include <algorithm>
#include <cassert>

void TPgPipeline::Push(TWrite write) {
  const size_t weight = write.Rows.empty() ? 1 : write.Rows.size();
  FPosted.push_back(std::move(write));
  FHanding.Rows -= std::min(FHanding.Rows, weight);
  CheckInvariants();
}

void TPgPipeline::CheckInvariants() const {
  assert(FPosted.size() <= kMaxInFlight);
  // Outside a transaction a write waits for the one before it.
  assert(FPostedIn != PQTRANS_IDLE || FPosted.size() <= 1);
}

size_t TPgPipeline::Unposted() const {
  // The current statement is not one the caller handed over yet: it is not counted.
  if (FHanding.EndsWithCurrent) return FHanding.Rows > 0 ? FHanding.Rows - 1 : 0;
  return FHanding.Rows;
}

TPgPipeline::TFailure TPgPipeline::Take(size_t atMost, size_t waiting) {
  TFailure posted;
  const size_t count = FPosted.size();
  if (count == 0) return posted;
  // The failed statement and those behind it, counting each insert of a batch, those taken
  // out of the batch being sent, and those of the batch still waiting.
  size_t rowsLeft = Unposted() + waiting;
  for (const TWrite& write : FPosted) rowsLeft += std::max<size_t>(1, write.Rows.size());
  const bool alone = count == 1 && FPostedIn == PQTRANS_IDLE;
  size_t reading = std::min(atMost, count);
  // Statements without a sync point behind them get their answers only once one is sent: a
  // sync where all are read, else a flush request.
  bool syncSent = false;
  if (FLink.SyncPending()) {
    if (reading == count) {
      FLink.Sync("");
      syncSent = true;
    } else {
      FLink.AskFlush("");
    }
  }
  for (size_t i = 0; i < reading; ++i) {
    TWrite write = std::move(FPosted.front());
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
      FPrepared.Forget(write.Shape.empty() ? FShapes.Read(posted.Sql).Numbered : write.Shape);
    }
    posted.Error = std::move(error);
    posted.Rows = std::move(write.Rows);
  }
  // The server skips everything after a failure up to a sync point: one is sent now when none
  // is on its way, so the next statement runs.
  if ((posted.Error || posted.Stale) && FLink.SyncPending()) {
    FLink.Sync(posted.Sql);
    syncSent = true;
  }
  if (syncSent) FLink.ReadOne(nullptr);
  return posted;
}

void TPgPipeline::RunRowsAlone(TFailure& failure) {
  const std::vector<std::string> rows = std::move(failure.Rows);
  failure.Rows.clear();
  const int after = failure.Behind - static_cast<int>(rows.size());
  if (FLink.Broken()) return;
  // The batch left the transaction aborted: back to where it began.
  TPgResult error;
  FLink.SendText("rollback to savepoint varnex_batch");
  FLink.Sync("rollback to savepoint varnex_batch");
  FLink.ReadOne(&error);
  if (error) return;
  for (size_t i = 0; i < rows.size(); ++i) {
    TPgResult failed;
    FLink.SendText(rows[i]);
    FLink.Sync(rows[i]);
    FLink.ReadOne(&failed);
    if (failed) {
      failure.Sql = rows[i];
      failure.Error = std::move(failed);
      failure.Behind = static_cast<int>(rows.size() - i) + after;
      return;
    }
  }
  // Alone every row went through: the batch's own failure stands, for all of them.
}

void TPgPipeline::ReadPosted(const TWrite& write, TPgResult* error) {
  if (write.Synced) {
    FLink.ReadOne(error);
  } else if (!write.Rows.empty()) {
    // The savepoint, the rows, the release: the first failure is the batch's.
    FLink.ReadStatement(error);
    FLink.ReadStatement(error);
    FLink.ReadStatement(error);
  } else {
    FLink.ReadStatement(error);
  }
}

void TPgPipeline::AwaitAtClose() {
  if (FPosted.empty()) return;
  bool synced = false;
  if (FLink.SyncPending()) {
    synced = PQpipelineSync(FLink.Handle()) != 0;
    FLink.DropSyncPending();
  }
  for (const TWrite& write : FPosted) ReadPosted(write, nullptr);
  FPosted.clear();
  if (synced) FLink.ReadOne(nullptr);
}
