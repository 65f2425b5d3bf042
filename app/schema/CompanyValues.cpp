// The company-wide values every row of a run needs, and the check that they can be used.
#include "app/schema/CompanyValues.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "host/CalendarDate.h"
#include "host/db/TDatabase.h"
#include "platform/EDatabaseError.h"
#include "platform/TDataSet.h"

namespace {

// The same selects as the passes', so that the first row checked is the first row they read.
constexpr const char* kDecimalsSelect = "select CAA011,CAA013 from QZLCAA ";
constexpr const char* kClosingSelect = "select CBA003,CBA004 from QZLCBA ";

[[noreturn]] void Refuse(const TDatabase& database, const std::string& table,
                         const std::string& what, const std::string& fault) {
  throw EDatabaseError("table " + table + " of " + database.Describe() + ": " + what + " " + fault +
                           "; every row of a run needs it, so nothing was run",
                       "");
}

}  // namespace

void CheckCompanyValues(TDatabase& database) {
  {
    const std::unique_ptr<TDataSet> company = database.Open(kDecimalsSelect);
    for (const char* column : {"CAA011", "CAA013"}) {
      try {
        company->FieldByName(column).AsInteger();
      } catch (const std::exception& error) {
        Refuse(database, "QZLCAA (company parameters)",
               "the decimals of costs and amounts:", error.what());
      }
    }
  }
  const std::unique_ptr<TDataSet> closing = database.Open(kClosingSelect);
  const std::string date = closing->FieldByName("CBA003").AsString();
  if (!date.empty() && !ReadCalendarDate(date)) {
    Refuse(
        database, "QZLCBA (closing control)", "the last closing date:",
        "column CBA003: '" + date + "' is not a date yyyymmdd (" + CalendarDateFault(date) + ")");
  }
}
