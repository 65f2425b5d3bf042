// The free-disk check on MariaDB: a delete's undo log, against what the server tells of the disk
// its data lies on.
#pragma once

#include <string>

class TOdbcConnection;

// Before each delete of a MariaDB session. InnoDB keeps a deleted row's old content in its undo
// log until the transaction ends, in the server's data directory, so a delete of most of a
// large table needs about that table's size free there. Only the server sees that disk: its
// information_schema.DISKS (the plug-in "disks", installed by the server's administrator, and
// shown to a user with the FILE privilege) tells what is free on each of its file systems.
class TMariadbFreeDisk {
 public:
  // Raises EDatabaseError naming `sql` when `sql` is a delete ("delete [from] T ...") whose undo
  // log would not fit into what is free on the file system of the server's data directory;
  // nothing for any other statement, nor for a delete of a table that fits whole. A server that
  // does not tell is not checked: the first delete says so, once for the session, on stderr.
  void BeforeDelete(TOdbcConnection& connection, const std::string& sql);

 private:
  bool FUntold = false;
};
