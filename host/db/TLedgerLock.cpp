// The ledger lock of the database a target names.
#include "host/db/TLedgerLock.h"

#include "host/db/TDatabase.h"
#include "host/db/sqlite/TSqliteLedgerLock.h"

#ifdef VARNEX_HAVE_POSTGRESQL
#include "host/db/pg/TPostgresDatabase.h"
#include "host/db/pg/TPgLedgerLock.h"
#endif

std::unique_ptr<TLedgerLock> MakeLedgerLock(const std::string& target) {
#ifdef VARNEX_HAVE_POSTGRESQL
  if (IsPostgresTarget(target)) return MakePgLedgerLock(target);
#endif
  // Without the server backend such a target never opened, so it never gets here.
  return MakeSqliteLedgerLock(target);
}

std::unique_ptr<TLedgerLock> MakeLedgerLock(TDatabase& database, const std::string& target) {
  if (std::unique_ptr<TLedgerLock> lock = database.WritersLock()) return lock;
  return MakeLedgerLock(target);
}
