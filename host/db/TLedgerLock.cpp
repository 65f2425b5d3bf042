// The ledger lock of the database a target names, for a holder that opened no database.
#include "host/db/TLedgerLock.h"

#include "host/db/ServerTarget.h"
#include "host/db/sqlite/TSqliteLedgerLock.h"

#ifdef VARNEX_HAVE_POSTGRESQL
#include "host/db/pg/TPgLedgerLock.h"
#endif
#ifdef VARNEX_HAVE_ODBC
#include "host/db/odbc/TOdbcDatabase.h"
#include "host/db/odbc/TOdbcLedgerLock.h"
#endif

std::unique_ptr<TLedgerLock> MakeLedgerLock(const TServerTarget& target) {
#ifdef VARNEX_HAVE_ODBC
  if (target.Odbc) return MakeOdbcLedgerLock(OpenOdbcSession(target));
#endif
#ifdef VARNEX_HAVE_POSTGRESQL
  if (target.Server) return MakePgLedgerLock(target);
#endif
  // Without the server backend such a target never opened, so it never gets here.
  return MakeSqliteLedgerLock(target.Text);
}

std::unique_ptr<TLedgerLock> MakeLedgerLock(const std::string& target) {
  return MakeLedgerLock(ReadTarget(target));
}
