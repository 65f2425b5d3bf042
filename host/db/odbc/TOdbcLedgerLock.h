// The ledger lock of a server reached through ODBC: a named lock of the session (MariaDB's
// GET_LOCK), gone with the session however it ends.
#pragma once

#include <memory>

#include "host/db/TLedgerLock.h"

class TOdbcConnection;

// On `connection`, the session every write of the run goes through: losing the session loses
// the lock and the means to write alike.
std::unique_ptr<TLedgerLock> MakeOdbcLedgerLock(std::shared_ptr<TOdbcConnection> connection);
