// The embedded default database: an SQLite file, kept in the journal mode it has.
#pragma once

#include <memory>
#include <string>

#include "host/db/TDatabase.h"
#include "host/db/sqlite/TSqliteConnection.h"

// Opens `path` as `open` says (see TSqliteOpen), with a busy timeout.
std::unique_ptr<TDatabase> OpenSqliteDatabase(const std::string& path,
                                              TSqliteOpen open = TSqliteOpen::New);
