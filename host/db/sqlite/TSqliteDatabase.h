// The embedded default database: an SQLite file, kept in the journal mode it has.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "host/db/TDatabase.h"
#include "host/db/sqlite/SqliteErrorText.h"
#include "host/db/sqlite/TSqliteConnection.h"

// Opens `path` as `open` says (see TSqliteOpen); a statement waits up to `busyTimeout` for
// another connection's write lock before it fails.
std::unique_ptr<TDatabase> OpenSqliteDatabase(
    const std::string& path, TSqliteOpen open = TSqliteOpen::New,
    std::chrono::milliseconds busyTimeout = kSqliteBusyTimeout);
