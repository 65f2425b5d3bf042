// SQLite's error texts with what the user can do about a busy database.
#include "host/db/sqlite/SqliteErrorText.h"

std::string SqliteErrorText(sqlite3* db) {
  std::string message = sqlite3_errmsg(db);
  if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY) {
    message += " (another connection kept it locked for writing for over " +
               std::to_string(kSqliteBusyTimeoutMs / 1000) +
               " s, such as a run with --atomic or another program writing to the database; "
               "try again once it has finished)";
  }
  return message;
}
