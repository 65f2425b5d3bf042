// The backend on ODBC: any server with a driver, MariaDB's dialect where the driver reaches
// MariaDB (or MySQL), PostgreSQL's through its own driver.
#pragma once

#include <memory>

#include "host/db/ServerTarget.h"
#include "host/db/TDatabase.h"

class TOdbcConnection;

// Connects to an odbc: or mariadb:// target and sets the session up for the job's statements.
// Raises EDatabaseError saying what failed, the password masked.
std::unique_ptr<TDatabase> OpenOdbcDatabase(const TServerTarget& target);
// A session of its own, set up as the database's is (for a lock taken apart from a run).
std::shared_ptr<TOdbcConnection> OpenOdbcSession(const TServerTarget& target);
