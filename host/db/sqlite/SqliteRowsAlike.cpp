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

std::string_view Bytes(sqlite3_value* value, bool text) {
  const void* bytes =
      text ? static_cast<const void*>(sqlite3_value_text(value)) : sqlite3_value_blob(value);
  const auto size = static_cast<size_t>(sqlite3_value_bytes(value));
  return bytes == nullptr ? std::string_view()
                          : std::string_view(static_cast<const char*>(bytes), size);
}

// Read through the column's value, not the column calls, which each check the statement again:
// the value is used on this thread only, before the next step.
bool Alike(sqlite3_stmt* first, sqlite3_stmt* second, int column) {
  sqlite3_value* a = sqlite3_column_value(first, column);
  sqlite3_value* b = sqlite3_column_value(second, column);
  const int type = sqlite3_value_type(a);
  if (type != sqlite3_value_type(b)) return false;
  switch (type) {
    case SQLITE_INTEGER:
      return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    case SQLITE_FLOAT: {
      const double x = sqlite3_value_double(a);
      const double y = sqlite3_value_double(b);
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      return Bytes(a, type == SQLITE_TEXT) == Bytes(b, type == SQLITE_TEXT);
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
    row(Bytes(sqlite3_column_value(a.Get(), 0), true));
  }
}
