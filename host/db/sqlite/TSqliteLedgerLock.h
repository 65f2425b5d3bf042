// The ledger lock of an SQLite database: an flock(2) on a companion file holding its holder.
#pragma once

#include <memory>
#include <string>

#include "host/db/TLedgerLock.h"

std::unique_ptr<TLedgerLock> MakeSqliteLedgerLock(const std::string& databasePath);
