// A session-private copy of the ledger that the job's statements write instead of the ledger.
#pragma once

#include <memory>
#include <string>

#include "host/db/TPrivateCopy.h"

class TDatabase;

class TShadowLedger {
 public:
  // Must come before any statement of the run is prepared: the job's unqualified JSKKCA then
  // names the copy (a temporary table is found before the database's own tables). Raises
  // EDatabaseError when the copy cannot be made.
  explicit TShadowLedger(TDatabase& database);
  // Drops the copy (on a server, the transaction that holds it ends in a rollback).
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
