// The ledger lock of a PostgreSQL database: an advisory lock on a connection of its own.
#pragma once

#include <memory>
#include <string>

#include "host/db/TLedgerLock.h"

std::unique_ptr<TLedgerLock> MakePgLedgerLock(const std::string& target);
