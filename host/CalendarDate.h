// Dates as the suite stores them, eight digits yyyymmdd, read by the calendar's one rule.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// The day `text` names, or nothing when it is not eight digits naming a real calendar day.
std::optional<std::chrono::year_month_day> ReadCalendarDate(std::string_view text);
// Empty when `text` names a real day; otherwise what is wrong with it, for a person to read:
// "November has 30 days", "there is no month 13", "it is not eight digits yyyymmdd".
std::string CalendarDateFault(std::string_view text);
