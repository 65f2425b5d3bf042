// Chooses the backend from the form of the target: a server URI or conninfo, else a file path.
#include <filesystem>
#include <system_error>

#include "host/db/TDatabase.h"
#include "host/db/TSqliteDatabase.h"
#include "platform/EDatabaseError.h"

#ifdef VARNEX_HAVE_POSTGRESQL
#include "host/db/TPostgresDatabase.h"
#endif

#ifndef VARNEX_HAVE_POSTGRESQL
namespace {

// Without the backend a server target is still recognised, to refuse it clearly.
bool IsPostgresTarget(const std::string& target) {
  return target.starts_with("postgresql://") || target.starts_with("postgres://") ||
         target.find("host=") != std::string::npos;
}

}  // namespace
#endif

std::unique_ptr<TDatabase> OpenDatabase(const std::string& target, TOpenMode mode) {
  if (target.empty())
    throw EDatabaseError("no database given (a file path or a postgresql:// URI)", "");
  if (IsPostgresTarget(target)) {
#ifdef VARNEX_HAVE_POSTGRESQL
    return OpenPostgresDatabase(target);
#else
    throw EDatabaseError("PostgreSQL support was not built", "");
#endif
  }
  // Opening a mistyped path would otherwise leave an empty database behind and fail later on a
  // missing table.
  std::error_code error;
  if (mode == TOpenMode::MustExist && !std::filesystem::is_regular_file(target, error)) {
    throw EDatabaseError("no SQLite database at '" + target + "': the file does not exist", "");
  }
  return OpenSqliteDatabase(target);
}
