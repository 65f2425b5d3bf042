// Every table and column the job's statements name, and the check that a database has them.
#include "app/schema/JobSchema.h"

#include <string>
#include <string_view>
#include <vector>

#include "host/TLedgerSlot.h"
#include "host/db/TDatabase.h"
#include "platform/EDatabaseError.h"

namespace {

// Keeps one list of the tables and columns the job uses and puts it to two uses. CheckJobSchema
// turns each entry into selects that return no row, run through Selects, and throws at the first
// entry that fails. JobTables sorts the same entries into written and read tables by comparing
// their names with kLedgerTable, so that constant must match the ledger's entry exactly.
constexpr std::string_view kLedgerTable = "JSKKCA";

// Name and Columns go into the probe's SQL as they stand; Role only words the error messages.
struct TJobTable {
  const char* Name;
  const char* Role;
  std::vector<std::string_view> Columns;
};

// Taking the names from kLedgerColumns means a column added there is probed without a second list
// to keep in step.
std::vector<std::string_view> LedgerColumnNames() {
  std::vector<std::string_view> names;
  for (const auto& [slot, name] : kLedgerColumns) names.push_back(name);
  return names;
}

// The order decides which gap is reported first. An entry needs at least one column, since
// CheckJobSchema joins them into a select list.
const TJobTable kJobTables[] = {
    {"JSKKCA", "the ledger the job rebuilds", LedgerColumnNames()},
    {"JSKKAA",
     "loan-out slip headers",
     {"KAA001", "KAA002", "KAA003", "KAA004", "KAA005", "KAA006", "KAA007", "KAA008", "KAA009",
      "KAA010"}},
    {"JSKKAB",
     "loan-out slip lines",
     {"KAB001", "KAB002", "KAB003", "KAB005", "KAB006", "KAB007", "KAB008", "KAB009", "KAB010",
      "KAB017", "KAB018", "KAB019", "KAB023", "KAB035"}},
    {"JSKKBA",
     "loan-out return slip headers",
     {"KBA001", "KBA002", "KBA003", "KBA004", "KBA005", "KBA006", "KBA007", "KBA008"}},
    {"JSKKBB",
     "loan-out return slip lines",
     {"KBB001", "KBB002", "KBB003", "KBB005", "KBB006", "KBB007", "KBB008", "KBB009", "KBB010",
      "KBB011", "KBB023"}},
    {"JSKKEA",
     "sales slip headers",
     {"KEA001", "KEA002", "KEA003", "KEA004", "KEA005", "KEA006", "KEA007", "KEA008", "KEA009",
      "KEA010"}},
    {"JSKKEB",
     "sales slip lines",
     {"KEB001", "KEB002", "KEB003", "KEB005", "KEB006", "KEB007", "KEB010", "KEB011", "KEB012",
      "KEB015", "KEB016", "KEB017", "KEB021"}},
    {"JSKKEC", "sales slip lot rows", {"KEC001", "KEC002", "KEC003", "KEC004"}},
    {"QZLDDA", "warehouses", {"DDA001", "DDA002"}},
    {"QZLDEA", "items", {"DEA001", "DEA003", "DEA022", "DEA056"}},
    {"QZLDEC", "unit conversions", {"DEC001", "DEC002", "DEC003", "DEC004"}},
    {"QZLCAA", "company parameters", {"CAA002", "CAA003", "CAA011", "CAA013"}},
    {"QZLCBA", "closing control", {"CBA002", "CBA003", "CBA004"}},
    {"JSKLPA", "monthly item costs", {"LPA001", "LPA002", "LPA005", "LPA006", "LPA007", "LPA017"}},
    {"JSKLQA", "dated item costs", {"LQA001", "LQA002", "LQA003"}},
};

// A select that names the columns and reads no row: it fails only when one is missing.
bool Selects(TDatabase& database, const std::string& columns, const char* table,
             std::string& message) {
  // Only EDatabaseError counts as a failed probe; any other exception passes through to the
  // caller.
  try {
    database.Open("select " + columns + " from " + std::string(table) + " where 1 = 0");
    return true;
  } catch (const EDatabaseError& error) {
    // The database's own words, without the probe that drew them.
    message = error.what();
    // Without the marker, find gives npos and the whole message is kept.
    message = message.substr(0, message.find("\n  statement: "));
    return false;
  }
}

}  // namespace

void CheckJobSchema(TDatabase& database) {
  for (const TJobTable& table : kJobTables) {
    std::string columns, message;
    // For JSKKEC this builds "KEC001, KEC002, KEC003, KEC004".
    for (const std::string_view column : table.Columns)
      columns += (columns.empty() ? "" : ", ") + std::string(column);
    // One select per table when all is well; the columns one by one only to name the missing one.
    if (Selects(database, columns, table.Name, message)) continue;
    const std::string where = database.Describe();
    // The star names no column, so a failure here concerns the table as a whole and the column
    // probes are skipped.
    if (!Selects(database, "*", table.Name, message)) {
      throw EDatabaseError(
          std::string("table ") + table.Name + " (" + table.Role + ") is missing from " + where +
              ", and the job needs it; nothing was run (the database says: " + message + ")",
          "");
    }
    for (const std::string_view column : table.Columns) {
      if (!Selects(database, std::string(column), table.Name, message)) {
        throw EDatabaseError(
            "column " + std::string(column) + " of table " + table.Name + " (" + table.Role +
                ") is missing from " + where +
                ", and the job needs it; nothing was run (the database says: " + message + ")",
            "");
      }
    }
    // Reached when the joined select failed but the star and every single column succeeded.
    // Selects leaves message alone on success, so it still holds the joined select's error.
    throw EDatabaseError(std::string("table ") + table.Name + " of " + where +
                             " cannot be read; nothing was run: " + message,
                         "");
  }
}

TDatabase::TPassTables JobTables() {
  TDatabase::TPassTables tables;
  for (const TJobTable& table : kJobTables) {
    // Name is a char pointer; the string_view makes this compare text, not addresses.
    if (std::string_view(table.Name) == kLedgerTable) {
      tables.Written.emplace_back(table.Name);
    } else {
      tables.Read.emplace_back(table.Name);
    }
  }
  return tables;
}
