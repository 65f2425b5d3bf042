// The embedded default database: an SQLite file in WAL mode.
#pragma once

#include <memory>
#include <string>

#include "host/db/TDatabase.h"

// Opens or creates `path` with journal_mode=WAL, synchronous=NORMAL and a busy timeout.
std::unique_ptr<TDatabase> OpenSqliteDatabase(const std::string& path);
