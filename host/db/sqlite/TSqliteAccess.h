// What one compiled statement reads and writes, as SQLite's authorizer tells it while the
// statement compiles: the tables behind the views it reads and those the triggers it fires
// write are included, so no text needs reading to know them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TSqliteAccess {
  // "schema.table", lower case, each once ("main.jskkca", "temp.jskkca").
  std::vector<std::string> Read;
  std::vector<std::string> Written;
  // The table a delete takes its own rows from (a trigger's deletes are only in Written);
  // empty for any other statement.
  std::string DeletedSchema, DeletedTable;
  // It does something beside reading and writing rows of tables: changes the schema, runs a
  // pragma, begins or ends a transaction, attaches a database.
  bool Other = false;
  // The step during which SQLite compiled the statement again (0: not since it was prepared).
  uint64_t Recompiled = 0;

  // One action of the compile, with the authorizer's arguments (see sqlite3_set_authorizer).
  void Note(int action, const char* name, const char* schema, const char* trigger);
};

// Whether `write` leaves the rows that `read` steps through alone: `read` only reads, `write`
// only writes rows, and no table it writes is one `read` reads.
bool WritesApart(const TSqliteAccess& read, const TSqliteAccess& write);
