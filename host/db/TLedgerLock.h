// The lock that lets one re-post at a time write a database's ledger. The database or the
// system lets it go when its holder ends, however it ends, so a killed run blocks no one.
#pragma once

#include <memory>
#include <string>

#include "host/db/TLockHolder.h"

struct TServerTarget;

class TLedgerLock {
 public:
  virtual ~TLedgerLock() = default;
  // Takes the lock when no one holds it and leaves `holder` for the others to read; false,
  // without waiting, when another holds it. Raises EDatabaseError when the lock cannot be
  // tried at all.
  virtual bool TryAcquire(const TLockHolder& holder) = 0;
  // Lets the lock go; holding nothing does no harm.
  virtual void Release() = 0;
  // Raises EDatabaseError ("the ledger's lock was lost: ...") when the lock taken is no longer
  // held, as when the server ended the lock's session; another run may be writing then.
  virtual void Confirm() = 0;
  // What the holder left, for a person; a short note when it left nothing readable.
  virtual std::string HeldBy() = 0;
};

// The lock of a database that is not open here. SQLite: an flock(2) on the database file, its
// holder told in the companion file `<database>-repost.lock`. PostgreSQL: an advisory lock on a
// connection of its own, its holder told in the connection's application_name. A run that
// writes takes TDatabase::LedgerLock instead: on PostgreSQL that one is held by the session every
// write of the run goes through, so that a run whose lock is lost cannot write on.
std::unique_ptr<TLedgerLock> MakeLedgerLock(const TServerTarget& target);
// MakeLedgerLock(ReadTarget(target)).
std::unique_ptr<TLedgerLock> MakeLedgerLock(const std::string& target);
// The companion lock file of an SQLite database.
std::string LedgerLockPath(const std::string& databasePath);
