// `erphost --version`: erphost's own version and those of the libraries it runs with.
#include <sqlite3.h>

#include <string>

#include "app/cli/Commands.h"

#ifdef VARNEX_HAVE_POSTGRESQL
#include <libpq-fe.h>
#endif

namespace {

#ifdef VARNEX_HAVE_POSTGRESQL
// PQlibVersion gives major * 10000 + minor from version 10 on.
std::string LibpqVersion() {
  const int version = PQlibVersion();
  return std::to_string(version / 10000) + "." + std::to_string(version % 10000);
}
#endif

}  // namespace

std::string VersionText(const std::string& qtVersion) {
  std::string text = "erphost " VARNEX_VERSION "\n";
  // The libraries loaded now, which may be newer than the ones erphost was built against.
  text += std::string("SQLite ") + sqlite3_libversion() + "\n";
#ifdef VARNEX_HAVE_POSTGRESQL
  text += "libpq " + LibpqVersion() + "\n";
#else
  text += "libpq: not built in (no PostgreSQL)\n";
#endif
  text +=
      qtVersion.empty() ? std::string("Qt: not built in (no window)\n") : "Qt " + qtVersion + "\n";
  return text;
}
