// Chooses the backend from the form of the target: an ODBC target, a server URI or conninfo, else
// a file path.
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "host/db/ServerTarget.h"
#include "host/db/TDatabase.h"
#include "host/db/sqlite/TSqliteDatabase.h"
#include "platform/EDatabaseError.h"

#ifdef VARNEX_HAVE_POSTGRESQL
#include "host/db/pg/TPostgresDatabase.h"
#endif
#ifdef VARNEX_HAVE_ODBC
#include "host/db/odbc/TOdbcDatabase.h"
#endif

namespace {

namespace fs = std::filesystem;

// What a path that exists but is no regular file is, in words the user knows.
std::string WhatItIs(fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return "it is a directory";
    case fs::file_type::fifo:
      return "it is a FIFO (named pipe)";
    case fs::file_type::character:
      return "it is a character device";
    case fs::file_type::block:
      return "it is a block device";
    case fs::file_type::socket:
      return "it is a socket";
    default:
      return "it is no regular file";
  }
}

// Looks at the file without opening it (a FIFO would block, a device would take writes) and
// refuses what SQLite would misread or write where it must not; says how to open the rest.
TSqliteOpen CheckedSqliteFile(const TServerTarget& read, TOpenMode mode) {
  const std::string& target = read.Text;
  const std::string& shown = read.Shown;
  std::error_code error;
  const fs::file_status status = fs::status(target, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    throw EDatabaseError("no SQLite database at '" + shown + "': " + error.message(), "");
  }
  const bool exists = fs::exists(status);
  if (exists && !fs::is_regular_file(status)) {
    throw EDatabaseError("no SQLite database at '" + shown + "': " + WhatItIs(status.type()), "");
  }
  // Opening a mistyped path would otherwise leave an empty database behind and fail later on
  // a missing table.
  if (!exists && mode != TOpenMode::CreateIfMissing) {
    throw EDatabaseError("no SQLite database at '" + shown + "': the file does not exist", "");
  }
  if (mode == TOpenMode::ReadOnly) return TSqliteOpen::ReadOnly;
  // SQLite writes its log (-journal or -wal) beside the database, so the folder must take new
  // files; asked only here, SQLite's own words would be "attempt to write a readonly database".
  fs::path folder = fs::path(target).parent_path();
  if (folder.empty()) folder = ".";
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    throw EDatabaseError("cannot write SQLite database '" + shown + "': its folder '" +
                             ShownTarget(folder.string()) +
                             "' is not writable to this user, and SQLite creates its -journal "
                             "or -wal file there (erphost check only reads and works there)",
                         "");
  }
  if (exists && access(target.c_str(), W_OK) != 0) {
    throw EDatabaseError(
        "cannot write SQLite database '" + shown + "': the file is read-only to this user", "");
  }
  return exists ? TSqliteOpen::Existing : TSqliteOpen::New;
}

}  // namespace

std::unique_ptr<TDatabase> OpenDatabase(const std::string& target, TOpenMode mode) {
  return OpenDatabase(ReadTarget(target), mode);
}

std::unique_ptr<TDatabase> OpenDatabase(const TServerTarget& read, TOpenMode mode) {
  if (read.Text.empty())
    throw EDatabaseError("no database given (a file path or a postgresql:// URI)", "");
  if (read.Odbc) {
#ifdef VARNEX_HAVE_ODBC
    return OpenOdbcDatabase(read);
#else
    throw EDatabaseError("cannot open " + read.Shown + ": ODBC support was not built", "");
#endif
  }
  if (read.Server) {
#ifdef VARNEX_HAVE_POSTGRESQL
    return OpenPostgresDatabase(read);
#else
    throw EDatabaseError("cannot open " + read.Shown + ": PostgreSQL support was not built", "");
#endif
  }
  // A mistyped scheme would otherwise become a file name, password and all.
  if (!read.Problem.empty()) throw EDatabaseError("no database at " + read.Problem, "");
  return OpenSqliteDatabase(read.Text, CheckedSqliteFile(read, mode));
}
