// Whether a session of a test server waits for a lock: what a test holding a lock waits to see.
#pragma once

#include <memory>
#include <string>

#include "host/db/TDatabase.h"
#include "tests/support/TTestDatabase.h"

class TOdbcConnection;

// The number by which `backend`'s server names the session of `db` (pg_backend_pid(),
// connection_id()).
int ServerSessionId(TDatabase& db, TBackend backend);

// Asks a server, on a session of its own, whether another session waits for a lock now. On
// MariaDB InnoDB's status report is read, made afresh for each asking: its information_schema
// tables of transactions and lock waits are a copy that is refreshed only when it was last read
// over 100 ms before, so a server asked more often than that (by this test or by any other beside
// it) goes on showing what it showed. The report, one long text, is read a piece at a time.
class TLockWaitWatch {
 public:
  // Raises EDatabaseError when the server of `target` cannot be reached.
  TLockWaitWatch(const std::string& target, TBackend backend);
  ~TLockWaitWatch();
  TLockWaitWatch(const TLockWaitWatch&) = delete;
  TLockWaitWatch& operator=(const TLockWaitWatch&) = delete;

  bool Waits(int session);
  // What `session` waits for: empty while it waits for nothing; on MariaDB the report's line of
  // the lock (naming its index and table), elsewhere "a lock".
  std::string WaitsFor(int session);

 private:
  TBackend FBackend;
  std::unique_ptr<TDatabase> FDatabase;
  std::shared_ptr<TOdbcConnection> FMariadb;
};
