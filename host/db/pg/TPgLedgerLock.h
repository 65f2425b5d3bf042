// The ledger lock of a PostgreSQL database: an advisory lock held by the session the run writes
// through.
#pragma once

#include <memory>
#include <string>

#include "host/db/TLedgerLock.h"
#include "host/db/pg/TPgConnectionPool.h"

// Held by the pool's writer (TPgConnectionPool::HoldOnWriter), which every write of the run
// then goes through.
std::unique_ptr<TLedgerLock> MakePgLedgerLock(std::shared_ptr<TPgConnectionPool> pool);
// On a connection of its own, for a holder that writes nothing (tests, tools).
std::unique_ptr<TLedgerLock> MakePgLedgerLock(const TServerTarget& target);
