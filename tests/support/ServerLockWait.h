// Whether a session of a test server waits for a lock: what a test holding a lock waits to see.
#pragma once

#include "host/db/TDatabase.h"
#include "tests/support/TTestDatabase.h"

// The number by which `backend`'s server names the session of `db` (pg_backend_pid(),
// connection_id()).
int ServerSessionId(TDatabase& db, TBackend backend);
// Whether the session `session` of `backend`'s server waits for a lock now, asked through
// `asker`, a session of the same server. On MariaDB InnoDB's report is read, made afresh for each
// asking: its information_schema tables of transactions and lock waits are a copy that is refreshed
// only when it was last read over 100 ms before, so a server asked more often than that (by this
// test or by any other beside it) goes on showing what it showed.
bool SessionWaitsForALock(TDatabase& asker, TBackend backend, int session);
