// A session-private copy of the ledger that the job's statements write instead of the ledger.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/db/TPrivateCopy.h"

class TDatabase;

// The ledger rows that a run of `kinds` from `from` to `to` deletes before it reads any ledger
// row: those of its first pass's kind in the range, as that pass's delete names them. No pass
// reads the ledger before its delete, and nothing of the run reads it before the first pass,
// so the copy need not hold them. Empty when no kind is given.
std::string RowsFirstDeleted(const std::vector<std::string>& kinds, const std::string& from,
                             const std::string& to);

class TShadowLedger {
 public:
  // Must come before any statement of the run is prepared: the job's unqualified JSKKCA then
  // names the copy (a temporary table is found before the database's own tables). Raises
  // EDatabaseError when the copy cannot be made. The rows for which `leftOut` holds are not
  // copied (TDatabase::PrivateCopy): RowsFirstDeleted gives the condition for a run.
  TShadowLedger(TDatabase& database, const std::string& leftOut);
  // Drops the copy (where it holds a transaction of its own, that ends in a rollback).
  ~TShadowLedger();
  TShadowLedger(const TShadowLedger&) = delete;
  TShadowLedger& operator=(const TShadowLedger&) = delete;

  // Qualified names of the ledger as it stands and of the copy.
  const std::string& Ledger() const;
  const std::string& Copy() const;
  // What orders both tables' rows as they were written, or empty.
  const TPrivateCopy::TWriteOrder& WriteOrder() const;
  // What reads both tables side by side, or empty.
  const TPrivateCopy::TRowsAlike& RowsAlike() const;
  // What makes an order by sort as bytes compare.
  const std::string& ByteOrder() const { return FByteOrder; }

 private:
  std::unique_ptr<TPrivateCopy> FCopy;
  std::string FByteOrder;
};
