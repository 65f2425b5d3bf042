// Gathering a statement's tables from the authorizer's actions.
#include "host/db/sqlite/TSqliteAccess.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/TextCase.h"

namespace {

// The authorizer reports reads and updates column by column, so the same table arrives repeatedly.
// A null schema counts as main: null and "JSKKCA" give "main.jskkca", the form WritesApart
// compares.
void AddOnce(std::vector<std::string>& tables, const char* schema, const char* name) {
  std::string table = LowerText(schema != nullptr ? schema : "main");
  table += '.';
  table += LowerText(name != nullptr ? name : "");
  if (std::find(tables.begin(), tables.end(), table) == tables.end())
    tables.push_back(std::move(table));
}

}  // namespace

void TSqliteAccess::Note(int action, const char* name, const char* schema, const char* trigger) {
  switch (action) {
    case SQLITE_READ:
      // Also told, with an empty column, for a table none of whose columns is read
      // ("select count(*) from t").
      AddOnce(Read, schema, name);
      break;
    case SQLITE_DELETE:
      // The first delete outside a trigger names the table; later ones, and those of triggers,
      // reach Written only.
      if (trigger == nullptr && DeletedTable.empty()) {
        DeletedSchema = LowerText(schema != nullptr ? schema : "main");
        DeletedTable = LowerText(name != nullptr ? name : "");
      }
      AddOnce(Written, schema, name);
      break;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
      AddOnce(Written, schema, name);
      break;
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
      break;
    // Whatever is not listed above sets Other, which makes WritesApart answer false, so
    // BeforeWrite detaches the reader.
    default:
      Other = true;
  }
}

bool WritesApart(const TSqliteAccess& read, const TSqliteAccess& write) {
  // An empty Written also gives false, the cautious answer. With reads of main.a, writing main.b
  // gives true, writing main.a and main.b false.
  if (read.Other || !read.Written.empty() || write.Other || write.Written.empty()) return false;
  return std::none_of(write.Written.begin(), write.Written.end(), [&](const std::string& table) {
    return std::find(read.Read.begin(), read.Read.end(), table) != read.Read.end();
  });
}
