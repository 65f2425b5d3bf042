// The free disk a delete's log needs, checked before the delete runs.
#pragma once

#include <sqlite3.h>

#include <string>

// Raises EDatabaseError naming `sql` when `sql` is a plain delete ("delete [from] T ...") whose
// log would not fit into the free space of the folder where the database and its log are: the
// pages it changes, each once (SQLite writes a page once per transaction into the log, or its
// old content once into a rollback journal). Any other text passes unchecked, and so does a
// delete when the whole database's pages would fit.
void RefuseDeleteWithoutRoom(sqlite3* db, const std::string& sql);
