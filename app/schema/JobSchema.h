// The tables and columns the re-post job reads and writes, checked before a run.
#pragma once

#include "host/db/TDatabase.h"

// Raises EDatabaseError naming the first table or column of the job that the database lacks
// ("column KAB035 of table JSKKAB (loan-out slip lines) is missing from ..."), so that a run
// stops before its first delete rather than at the first statement that needs it. Runs its
// selects on `database` directly: nothing reaches a session's trace or read cache.
void CheckJobSchema(TDatabase& database);

// The job's tables: the ledger it writes, and every table it reads.
TDatabase::TPassTables JobTables();
