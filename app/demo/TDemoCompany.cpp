// The demo company: written whole in one transaction into a database without documents.
#include "app/demo/TDemoCompany.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include "app/demo/TDemoGenerator.h"
#include "app/schema/Schema.h"
#include "host/db/TDatabase.h"

TDemoCompany::TDemoCompany(int64_t lines, uint64_t seed) : FLines(lines), FSeed(seed) {}

TDemoSummary TDemoCompany::Write(TDatabase& database, const TProgress& progress) const {
  const auto started = std::chrono::steady_clock::now();
  // The tables are found empty inside the transaction that fills them, after the lock that
  // lets one init at a time in (SQLite's transaction takes the database's write lock as it
  // begins): two inits at once must not both find them empty.
  database.Begin();
  TDemoSummary summary;
  try {
    if (const std::string_view lock = database.Dialect().OneAtATime; !lock.empty())
      database.Execute(std::string(lock));
    for (const char* table : {"JSKKAA", "JSKKBA", "JSKKEA", "JSKKCA"}) {
      if (!database.Open(std::string("select 1 as ANYROW from ") + table)->IsEmpty()) {
        throw std::runtime_error(std::string("the database already holds rows in ") + table +
                                 ": the demo company goes into a database without documents");
      }
    }
    summary = GenerateDemoCompany(database, FLines, FSeed, progress);
    database.Commit();
  } catch (...) {
    try {
      database.Rollback();
    } catch (...) {
      // The first error says what went wrong; a failed rollback adds nothing to it.
    }
    throw;
  }
  summary.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return summary;
}
