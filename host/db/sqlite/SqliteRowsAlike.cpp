// Reading two selects side by side without making text of their values.
#include "host/db/sqlite/SqliteRowsAlike.h"

#include <sqlite3.h>

#include <cstring>
#include <string_view>

#include "host/db/sqlite/SqliteErrorText.h"
#include "host/db/sqlite/TSqliteConnection.h"
#include "host/db/sqlite/TStatementLease.h"
#include "platform/EDatabaseError.h"

namespace {

std::string_view Bytes(sqlite3_stmt* statement, int column, bool text) {
  const void* bytes = text ? static_cast<const void*>(sqlite3_column_text(statement, column))
                           : sqlite3_column_blob(statement, column);
  const auto size = static_cast<size_t>(sqlite3_column_bytes(statement, column));
  return bytes == nullptr ? std::string_view()
                          : std::string_view(static_cast<const char*>(bytes), size);
}

bool Alike(sqlite3_stmt* first, sqlite3_stmt* second, int column) {
  const int type = sqlite3_column_type(first, column);
  if (type != sqlite3_column_type(second, column)) return false;
  switch (type) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(first, column) == sqlite3_column_int64(second, column);
    case SQLITE_FLOAT: {
      const double a = sqlite3_column_double(first, column);
      const double b = sqlite3_column_double(second, column);
      return std::memcmp(&a, &b, sizeof a) == 0;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      return Bytes(first, column, type == SQLITE_TEXT) ==
             Bytes(second, column, type == SQLITE_TEXT);
    default:
      return true;
  }
}

// SQLITE_ROW, or false at the end; raises for a failed step.
bool Stepped(TStatementLease& lease, const TSqliteConnection& connection, const std::string& sql) {
  const int rc = lease.Step();
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw EDatabaseError(SqliteErrorText(lease.Handle(), connection.BusyTimeout()), sql);
}

TStatementLease Prepared(TSqliteConnection& connection, const std::string& sql) {
  TStatementLease lease = connection.Acquire(sql);
  if (lease.MoreStatements || sqlite3_stmt_readonly(lease.Get()) == 0) {
    throw EDatabaseError("rows compared side by side must come from a single select", sql);
  }
  return lease;
}

}  // namespace

bool SqliteRowsAlike(const std::shared_ptr<TSqliteConnection>& connection, const std::string& first,
                     const std::string& second, const TPrivateCopy::TEachRow& row) {
  // Stepped in turn, neither ends before the other has begun: both read in the one read
  // transaction the connection opens at the first step, as the data sets of a comparison do.
  TStatementLease a = Prepared(*connection, first);
  TStatementLease b = Prepared(*connection, second);
  const int columns = sqlite3_column_count(a.Get());
  if (columns != sqlite3_column_count(b.Get())) return false;
  for (;;) {
    const bool more = Stepped(a, *connection, first);
    if (more != Stepped(b, *connection, second)) return false;
    if (!more) return true;
    for (int i = 0; i < columns; ++i) {
      if (!Alike(a.Get(), b.Get(), i)) return false;
    }
    row(Bytes(a.Get(), 0, true));
  }
}
