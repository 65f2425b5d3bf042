// Reading yyyymmdd dates, and saying what is wrong with one that is not a day.
#include "host/CalendarDate.h"

#include <array>
#include <charconv>

#include "host/DateDisplay.h"

namespace {

struct TParts {
  int Year = 0;
  unsigned Month = 0, Day = 0;
};

std::optional<TParts> ReadParts(std::string_view text) {
  if (!IsDigits(text, 8)) return std::nullopt;
  TParts parts;
  std::from_chars(text.data(), text.data() + 4, parts.Year);
  std::from_chars(text.data() + 4, text.data() + 6, parts.Month);
  std::from_chars(text.data() + 6, text.data() + 8, parts.Day);
  return parts;
}

constexpr std::array<const char*, 12> kMonthNames{"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};

}  // namespace

std::optional<std::chrono::year_month_day> ReadCalendarDate(std::string_view text) {
  using namespace std::chrono;
  const std::optional<TParts> parts = ReadParts(text);
  // The calendar has no year 0, and the suite's dates none either.
  if (!parts || parts->Year == 0) return std::nullopt;
  const year_month_day date{year{parts->Year}, month{parts->Month}, day{parts->Day}};
  if (!date.ok()) return std::nullopt;
  return date;
}

std::string CalendarDateFault(std::string_view text) {
  using namespace std::chrono;
  const std::optional<TParts> parts = ReadParts(text);
  if (!parts) return "it is not eight digits yyyymmdd";
  if (ReadCalendarDate(text)) return {};
  if (parts->Year == 0) return "there is no year 0";
  const year_month ofMonth{year{parts->Year}, month{parts->Month}};
  if (!ofMonth.ok()) return "there is no month " + std::to_string(parts->Month);
  if (parts->Day == 0) return "there is no day 0";
  const unsigned days = static_cast<unsigned>((ofMonth / std::chrono::last).day());
  // February's length depends on the year, so its year is named with it.
  const std::string month =
      kMonthNames[parts->Month - 1] + (parts->Month == 2 ? " " + std::to_string(parts->Year) : "");
  return month + " has " + std::to_string(days) + " days";
}
