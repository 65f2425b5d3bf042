// The free-disk check: a delete's log, from the rows it matches and its table's size.
#include "host/db/sqlite/FreeDiskCheck.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "host/db/TSqlScanner.h"
#include "platform/BlankText.h"
#include "platform/EDatabaseError.h"

namespace {

// A log frame's header (WAL; a rollback journal's is smaller).
constexpr int64_t kFrameHeader = 24;
// The b-trees' inner pages and the free-list pages a delete changes beside its leaves.
constexpr int64_t kSlackPercent = 10;
constexpr int64_t kSlackBytes = 1 << 20;

// The one integer a statement gives, with `text` bound to its one parameter when given.
std::optional<int64_t> OneInteger(sqlite3* db, const std::string& sql,
                                  const std::string* text = nullptr) {
  sqlite3_stmt* statement = nullptr;
  std::optional<int64_t> value;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      statement != nullptr) {
    if (text != nullptr) {
      sqlite3_bind_text(statement, 1, text->data(), static_cast<int>(text->size()),
                        SQLITE_TRANSIENT);
    }
    if (sqlite3_step(statement) == SQLITE_ROW) value = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  return value;
}

// The names of a table's b-trees: the table's own and its indexes'.
std::vector<std::string> TreesOf(sqlite3* db, const std::string& table) {
  std::vector<std::string> names;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db,
                         "select name from main.sqlite_schema where type in ('table', 'index') "
                         "and tbl_name = ?1 collate nocase",
                         -1, &statement, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(statement, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
  }
  sqlite3_finalize(statement);
  return names;
}

// The text after "delete [from] ": the table and its condition.
std::string_view TargetOfDelete(std::string_view sql) {
  // A word counts when a blank follows it.
  const auto skipWord = [&](std::string_view word) {
    size_t at = 0;
    if (SqlWordAt(sql, at) != word || at == sql.size() || !IsWhiteSpace(sql[at])) return false;
    sql.remove_prefix(at);
    return true;
  };
  if (!skipWord("delete")) return {};
  skipWord("from");
  return sql;
}

std::string Megabytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

void CheckFreeDiskForDelete(sqlite3* db, const std::string& sql, const TSqliteAccess& access) {
  if (access.DeletedTable.empty() || access.DeletedSchema != "main") return;
  // The rows it matches are counted by its own condition; a text that does not begin so (a
  // common table expression first) is not counted.
  const std::string_view target = TargetOfDelete(sql);
  if (target.empty()) return;
  const char* file = sqlite3_db_filename(db, "main");
  if (file == nullptr || *file == '\0') return;  // in memory
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  struct statvfs disk {};
  if (statvfs(folder.c_str(), &disk) != 0) return;
  const int64_t freeBytes = static_cast<int64_t>(disk.f_bavail) * disk.f_frsize;

  const int64_t pageSize = OneInteger(db, "pragma main.page_size").value_or(4096);
  const int64_t frame = pageSize + kFrameHeader;
  const auto withSlack = [](int64_t bytes) {
    return bytes + bytes * kSlackPercent / 100 + kSlackBytes;
  };
  // No delete changes more pages than the database has: then nothing needs counting.
  const int64_t wholeDatabase = OneInteger(db, "pragma main.page_count").value_or(0) * frame;
  if (freeBytes >= withSlack(wholeDatabase)) return;

  const std::optional<int64_t> rows = OneInteger(db, "select count(*) from " + std::string(target));
  if (!rows || *rows == 0) return;
  // Each row it deletes changes one leaf of the table and of each index, and no delete changes
  // more pages than these trees have.
  const std::vector<std::string> trees = TreesOf(db, access.DeletedTable);
  int64_t treeBytes = 0;
  bool measured = !trees.empty();
  for (const std::string& tree : trees) {
    const std::optional<int64_t> bytes = OneInteger(
        db, "select coalesce(sum(pgsize), 0) from dbstat where name = ?1 and aggregate = 1", &tree);
    if (!bytes) measured = false;  // dbstat not built into this SQLite
    treeBytes += bytes.value_or(0);
  }
  int64_t pages = wholeDatabase / frame;
  if (measured) {
    pages = std::min(*rows * static_cast<int64_t>(trees.size()), treeBytes / pageSize);
  }
  const int64_t needed = withSlack(pages * frame);
  if (needed <= freeBytes) return;
  // The log already on the disk is room only once its writes are in the database, which a
  // transaction holding writes, or another connection's open read, prevents.
  std::error_code error;
  const auto log = std::filesystem::file_size(std::string(file) + "-wal", error);
  const std::string held =
      !error && log > 0
          ? " (beside them SQLite's log holds " + Megabytes(static_cast<int64_t>(log)) +
                " that it cannot reuse yet: writes of this run's open transaction, "
                "or another connection's open read)"
          : "";
  throw EDatabaseError("not enough free disk for this delete of " + std::to_string(*rows) +
                           " rows: SQLite's log needs about " + Megabytes(needed) + ", " +
                           Megabytes(freeBytes) + " are free in '" + folder.string() + "'" + held +
                           "; nothing was deleted (free space there, or re-post a shorter "
                           "range)",
                       sql);
}
