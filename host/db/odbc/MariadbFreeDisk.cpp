// The free-disk check on MariaDB, from information_schema.DISKS and the table's own size.
#include "host/db/odbc/MariadbFreeDisk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "host/QuotedStr.h"
#include "host/db/TSqlScanner.h"
#include "host/db/odbc/TOdbcConnection.h"
#include "platform/EDatabaseError.h"

namespace {

// The undo log's records and pages beside the rows' own bytes, as the SQLite check allows.
constexpr int64_t kSlackPercent = 10;
constexpr int64_t kSlackBytes = 1 << 20;

int64_t WithSlack(int64_t bytes) {
  return bytes + bytes * kSlackPercent / 100 + kSlackBytes;
}

int64_t Number(const std::string& text) {
  long long value = 0;
  return std::sscanf(text.c_str(), "%lld", &value) == 1 ? value : 0;
}

std::string Megabytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

void TMariadbFreeDisk::BeforeDelete(TOdbcConnection& connection, const std::string& sql) {
  size_t at = 0;
  if (FUntold || SqlWordAt(sql, at) != "delete") return;
  const size_t afterDelete = at;
  if (SqlWordAt(sql, at) != "from") at = afterDelete;
  const size_t target = SkipSqlBlanks(sql, at);
  at = target;
  const std::string table(SqlNameAt(sql, at));
  if (table.empty()) return;
  // The file system of the data directory, where the undo log is: the longest mount point it
  // lies under, as "BYTES PATH".
  std::string disk;
  try {
    disk = connection.Value(
        "select concat(Available * 1024, ' ', Path) from information_schema.DISKS where Path = "
        "'/' or left(@@datadir, length(Path) + 1) = concat(Path, '/') order by length(Path) "
        "desc limit 1");
  } catch (const EDatabaseError&) {
    // No such table: the plug-in is not installed.
  }
  const size_t blank = disk.find(' ');
  if (blank == std::string::npos) {
    FUntold = true;
    std::cerr << "erphost: warning: the MariaDB server does not tell the free space of its disk "
                 "(information_schema.DISKS needs the plug-in \"disks\" and the FILE privilege), "
                 "so no delete is checked for the room its undo log needs; the run goes on\n";
    return;
  }
  const int64_t freeBytes = Number(disk.substr(0, blank));
  const std::string path = disk.substr(blank + 1);
  const std::string size =
      "from information_schema.tables where table_schema = database() and table_name = " +
      QuotedStr(table);
  const int64_t tableBytes = Number(connection.Value("select data_length + index_length " + size));
  // A table that fits whole needs no counting.
  if (freeBytes >= WithSlack(tableBytes)) return;
  const int64_t rows = Number(connection.Value("select count(*) from " + sql.substr(target)));
  if (rows == 0) return;
  // Each deleted row's share of the table and its indexes; InnoDB's count of the table's rows
  // is an estimate, never taken for fewer than those matched.
  const int64_t tableRows = Number(connection.Value("select table_rows " + size));
  const int64_t needed = WithSlack(rows * (tableBytes / std::max(tableRows, rows)));
  if (needed <= freeBytes) return;
  throw EDatabaseError("not enough free disk for this delete of " + std::to_string(rows) +
                           " rows: the MariaDB server's undo log needs about " + Megabytes(needed) +
                           ", " + Megabytes(freeBytes) + " are free on its disk '" + path +
                           "'; nothing was deleted (free space there, or re-post a shorter "
                           "range)",
                       sql);
}
