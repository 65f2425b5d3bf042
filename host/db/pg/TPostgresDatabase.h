// The server database: PostgreSQL through libpq, in autocommit unless the host opens a transaction.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/db/ServerTarget.h"
#include "host/db/TDatabase.h"

// Connects to a postgresql:// URI or a key=value conninfo; raises EDatabaseError saying what
// failed, with the target's password masked. Selects stream, so memory stays flat in the rows.
std::unique_ptr<TDatabase> OpenPostgresDatabase(const TServerTarget& target);
