// The free-disk check: the disk a delete's log needs, checked before the delete runs.
#pragma once

#include <sqlite3.h>

#include <string>

#include "host/db/sqlite/TSqliteAccess.h"

// Raises EDatabaseError naming `sql` when `sql`, which compiled to `access`, is a delete of a
// table of the main database ("delete [from] T ...") whose log would not fit into the free
// space of the folder where the database and its log are: the pages it changes, each once
// (SQLite writes a page once per transaction into the log, or its old content once into a
// rollback journal). Any other statement passes unchecked, and so does a delete when the whole
// database's pages would fit.
void CheckFreeDiskForDelete(sqlite3* db, const std::string& sql, const TSqliteAccess& access);
