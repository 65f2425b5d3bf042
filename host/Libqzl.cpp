// The host's utility unit.
#include "host/Libqzl.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "host/CalendarDate.h"
#include "host/DateDisplay.h"
#include "host/QuotedStr.h"
#include "platform/EConvertError.h"

namespace {

// Rounds, compares and divides numbers, shifts dates, and builds range conditions and year-month
// texts. The functions share no state and do not call one another. Rounding works on decimal
// digits held as text; reading dates, formatting them and quoting are left to ReadCalendarDate,
// FormatDateDisplay and QuotedStr.
constexpr double kFloatTolerance = 1e-9;
// As many as the ledger's number-to-text rule writes.
constexpr int kSignificantDigits = 15;
constexpr int kAfterNDaysCalendar = 2;
constexpr std::string_view kDefaultYearMonthFormat = "yyyy/mm";

}  // namespace

// Cuts the digit string after the last wanted place, carries by hand and reads the result back.
// 9.996 at 2 has exponent 0, so keep is 3: "999" is followed by a 6, the carry makes it "1000",
// and "1000e-2" is 10.
double FourOutFiveIn(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  if (decimals < 0) decimals = 0;
  // Rounded first to the 15 significant digits the ledger writes numbers with, so that the
  // binary error of a product goes: 3 x 1.005 is 3.0149999999999997 as a double, 3.015 here,
  // and 1.005 itself, just below its decimal as a double, stays 1.005.
  char buffer[64];
  auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                               std::chars_format::scientific, kSignificantDigits - 1);
  std::string_view text(buffer, static_cast<size_t>(written.ptr - buffer));
  size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  const char* from = text.data() + e + 1;
  // from_chars accepts no leading plus; left in, it would leave the exponent at 0.
  if (*from == '+') ++from;
  std::from_chars(from, text.data() + text.size(), exponent);

  // digits[i] stands for 10^(exponent - i); keep those down to 10^-decimals.
  long keep = static_cast<long>(exponent) + decimals + 1;
  // No digit lies beyond the cut, so the 15-digit text is read back whole. It was written from
  // fabs, hence the sign is restored here.
  if (keep >= static_cast<long>(digits.size())) {
    double nearest = 0;
    std::from_chars(buffer, written.ptr, nearest);
    return value < 0 ? -nearest : nearest;
  }
  // 0.0006 at 2 gives keep -1: its first digit lies too far below the last place to round up. At
  // keep 0 it still can: 0.006 becomes "1e-2".
  if (keep < 0) return 0.0;
  std::string kept = digits.substr(0, static_cast<size_t>(keep));
  if (digits[static_cast<size_t>(keep)] >= '5') {
    size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[i - 1];
    }
  }
  if (kept.empty()) return 0.0;
  std::string decimal = (value < 0 ? "-" : "") + kept + "e-" + std::to_string(decimals);
  double rounded = 0;
  std::from_chars(decimal.data(), decimal.data() + decimal.size(), rounded);
  return rounded;
}

int CompareFloat(double a, double b) {
  if (std::fabs(a - b) <= kFloatTolerance) return 0;
  return a < b ? -1 : 1;
}

double DoDiv(double dividend, double divisor) {
  return dividend / divisor;
}

std::string GetAfterNDays(std::string_view date, int n, int mode) {
  // Tested before the empty date, so an unsupported mode raises even without a date.
  if (mode != kAfterNDaysCalendar) {
    throw std::invalid_argument("GetAfterNDays: mode " + std::to_string(mode) +
                                " is not supported (only 2, calendar days)");
  }
  if (date.empty()) return {};
  using namespace std::chrono;
  const std::optional<year_month_day> start = ReadCalendarDate(date);
  if (!start) {
    throw EConvertError("GetAfterNDays: '" + std::string(date) + "' is not a date yyyymmdd");
  }
  // Counting in sys_days carries over month and year ends: 20240228 plus 2 is 20240301. A negative
  // n goes back.
  year_month_day result{sys_days{*start} + days{n}};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02u%02u", static_cast<int>(result.year()),
                static_cast<unsigned>(result.month()), static_cast<unsigned>(result.day()));
  return buffer;
}

std::string GenStartEndSQL(std::string_view prefix, std::string_view column, std::string_view start,
                           std::string_view end) {
  std::string qualified = std::string(prefix) + std::string(column);
  // The outer parentheses keep the pair together when the caller joins it to other conditions with
  // "or".
  return "(" + qualified + " >= " + QuotedStr(start) + " and " + qualified +
         " <= " + QuotedStr(end) + ")";
}

std::string TransDateOut(std::string_view yearMonth, bool flag, std::string_view format) {
  // Guards the cuts below: substr(4, 2) raises on a text shorter than four characters.
  if (!IsDigits(yearMonth, 6)) return std::string(yearMonth);
  std::string_view used = flag && !format.empty() ? format : kDefaultYearMonthFormat;
  return FormatDateDisplay(yearMonth.substr(0, 4), yearMonth.substr(4, 2), {}, used);
}
