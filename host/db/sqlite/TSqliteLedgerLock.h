// The ledger lock of an SQLite database: an flock(2) on the database file, its holder written
// in a companion file.
#pragma once

#include <memory>
#include <string>

#include "host/db/TLedgerLock.h"

std::unique_ptr<TLedgerLock> MakeSqliteLedgerLock(const std::string& databasePath);
