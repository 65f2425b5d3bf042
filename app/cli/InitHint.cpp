// Where a command tells its user to run `erphost init`.
#include "app/cli/InitHint.h"

#include <filesystem>

#include "app/terminal/TextFormat.h"
#include "host/db/ServerTarget.h"
#include "host/db/TDatabase.h"
#include "platform/TDataSet.h"

bool NeedsInit(const std::string& db) {
  if (db.empty() || LooksLikeUri(db) || IsPostgresTarget(db)) return false;
  std::error_code error;
  const auto status = std::filesystem::status(db, error);
  if (status.type() == std::filesystem::file_type::not_found) return true;
  return std::filesystem::is_regular_file(status) && std::filesystem::file_size(db, error) == 0;
}

std::string InitHint(const std::string& db) {
  return "erphost: run `erphost init --db " + ShellQuoted(ShownTarget(db)) +
         "` to create the suite's tables (add --demo for the demo company)";
}

void HintWhenNoCompany(TDatabase& database, const std::string& db, std::ostream& err) {
  try {
    if (database.Open("select count(*) as COMPANIES from QZLCAA")
            ->FieldByName("COMPANIES")
            .AsInteger() != 0) {
      return;
    }
  } catch (const std::exception&) {
    return;  // the refusal said what is wrong; a hint that cannot be checked is left out
  }
  err << "erphost: the database holds no company (QZLCAA is empty): `erphost init --db "
      << ShellQuoted(ShownTarget(db)) << " --demo` writes the demo company\n";
}
