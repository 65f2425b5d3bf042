// Checks of the values erphost's options take.
#include "app/cli/OptionValues.h"

#include <algorithm>
#include <charconv>

#include "app/cli/EUsageError.h"
#include "app/run/TDocumentKind.h"
#include "host/CalendarDate.h"

namespace {

// yyyy-mm-dd as yyyymmdd; any other shape, a compact date included, is left as it is.
std::string WithoutDashes(const std::string& value) {
  // Tests the shape only: "2026-12-31" becomes "20261231", and "abcd-ef-gh" becomes "abcdefgh",
  // which CheckedDate then refuses for its letters.
  if (value.size() != 10 || value[4] != '-' || value[7] != '-') return value;
  return value.substr(0, 4) + value.substr(5, 2) + value.substr(8, 2);
}

}  // namespace

std::string CheckedDate(const std::string& option, const std::string& value) {
  if (value.empty()) return value;
  const std::string compact = WithoutDashes(value);
  // CalendarDateFault is thus handed exactly eight digits and has only the calendar left to judge.
  if (compact.size() != 8 || compact.find_first_not_of("0123456789") != std::string::npos) {
    throw EUsageError(option + " '" + value + "' is not a date YYYYMMDD or YYYY-MM-DD");
  }
  if (const std::string fault = CalendarDateFault(compact); !fault.empty()) {
    throw EUsageError(option + " '" + value + "' is not a date: " + fault);
  }
  return compact;
}

std::vector<std::string> CheckedKinds(const std::string& value) {
  std::vector<std::string> kinds;
  if (value.empty()) return kinds;
  size_t start = 0;
  while (true) {
    const size_t comma = value.find(',', start);
    // For the last kind `comma` is npos, and npos - start still exceeds what remains, so substr
    // takes the rest.
    const std::string kind = value.substr(start, comma - start);
    const bool known = std::any_of(kDocumentKinds.begin(), kDocumentKinds.end(),
                                   [&](const TDocumentKind& k) { return kind == k.Code; });
    // An empty piece is no known kind, so "43,,44" and "43," are refused while a wholly empty
    // value returned above.
    if (!known) {
      throw EUsageError("--kinds: '" + kind + "' is not a document kind (43, 44 or 33)");
    }
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) {
      throw EUsageError("--kinds: kind " + kind + " is given twice");
    }
    kinds.push_back(kind);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return kinds;
}

std::string FileName(const std::string& option, const std::string& value) {
  if (value.empty()) throw EUsageError(option + " is empty: it needs a file name");
  return value;
}

int64_t CheckedCount(const std::string& option, const std::string& value, int64_t least,
                     int64_t most, const std::string& what) {
  int64_t number = 0;
  // from_chars reads a leading '-' and stops quietly at the first character that does not fit,
  // hence the separate test for digits and the comparison of `end`. On overflow it leaves `number`
  // at 0, so the error has to be looked at before the value.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
  // A number that is only too large or too small is told the range, not that it is no number.
  if (digits && (error == std::errc::result_out_of_range || number < least || number > most)) {
    throw EUsageError(option + " '" + value + "' is out of range: " + std::to_string(least) +
                      " to " + std::to_string(most));
  }
  if (!digits || error != std::errc() || end != value.data() + value.size()) {
    throw EUsageError(option + " '" + value + "' is not " + what);
  }
  return number;
}

std::pair<std::string, std::string> CheckedParam(const std::string& value) {
  const size_t equals = value.find('=');
  // The first '=' splits, so the value may hold more of them or be empty: "A=b=c" gives A and
  // "b=c", "A=" gives A and "".
  if (equals == std::string::npos || equals == 0) {
    throw EUsageError("--param '" + value + "' is not NAME=VALUE");
  }
  return {value.substr(0, equals), value.substr(equals + 1)};
}
