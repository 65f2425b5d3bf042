// SQLite's error texts with what the user can do about a busy database.
#include "host/db/sqlite/SqliteErrorText.h"

std::string SqliteErrorText(sqlite3* db, std::chrono::milliseconds busyTimeout) {
  std::string message = sqlite3_errmsg(db);
  if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY) {
    const long long ms = busyTimeout.count();
    const std::string wait =
        ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    message += " (another connection kept it locked for writing for over " + wait +
               ", such as a run with --atomic or another program writing to the database; "
               "try again once it has finished)";
  }
  return message;
}
