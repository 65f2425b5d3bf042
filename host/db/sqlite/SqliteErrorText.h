// The text of a connection's last SQLite error, as the messages of this backend give it.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <string>

// How long a statement waits for another connection's write lock before it fails, unless the
// connection was opened with another wait.
inline constexpr std::chrono::milliseconds kSqliteBusyTimeout{5000};

// SQLite's own message; "database is locked" is followed by who may hold the lock and how long
// the connection waited (`busyTimeout`, its setting), since the message alone does not say that
// waiting was tried.
std::string SqliteErrorText(sqlite3* db, std::chrono::milliseconds busyTimeout);
