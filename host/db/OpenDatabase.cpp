// Chooses the backend from the form of the target: a server URI or conninfo, else a file path.
#include <filesystem>
#include <system_error>

#include "host/db/ServerTarget.h"
#include "host/db/TDatabase.h"
#include "host/db/TSqliteDatabase.h"
#include "platform/EDatabaseError.h"

#ifdef VARNEX_HAVE_POSTGRESQL
#include "host/db/TPostgresDatabase.h"
#endif

std::unique_ptr<TDatabase> OpenDatabase(const std::string& target, TOpenMode mode) {
  if (target.empty())
    throw EDatabaseError("no database given (a file path or a postgresql:// URI)", "");
  const TServerTarget read = ReadTarget(target);
  if (read.Server) {
#ifdef VARNEX_HAVE_POSTGRESQL
    return OpenPostgresDatabase(target);
#else
    throw EDatabaseError("cannot open " + read.Shown + ": PostgreSQL support was not built", "");
#endif
  }
  // A mistyped scheme would otherwise become a file name, password and all.
  if (!read.Problem.empty()) throw EDatabaseError("no database at " + read.Problem, "");
  // Opening a mistyped path would otherwise leave an empty database behind and fail later on a
  // missing table.
  std::error_code error;
  if (mode == TOpenMode::MustExist && !std::filesystem::is_regular_file(target, error)) {
    const bool directory = std::filesystem::is_directory(target, error);
    throw EDatabaseError("no SQLite database at '" + ShownTarget(target) +
                             "': " + (directory ? "it is a directory" : "the file does not exist"),
                         "");
  }
  return OpenSqliteDatabase(target);
}
