// Tests of reading yyyymmdd dates and of the reason given for one that names no day.
#include <gtest/gtest.h>

#include "host/CalendarDate.h"

namespace {

// Checks the two functions that judge a yyyymmdd text: one returns the reason why it names no day,
// or an empty text for a real day, the other returns the date or nothing. Both get the same
// inputs, so they cannot drift apart in what they accept.
TEST(CalendarDateTest, NamesWhatIsWrongWithADate) {
  struct TCase {
    std::string Text;
    std::string Fault;  // empty: a real day
    std::string Why;
  };
  // "2026-1-3" is eight characters long, so a check of the length alone would let it through.
  const TCase cases[] = {
      {"20240229", "", "a leap year"},
      {"20000229", "", "a century divisible by 400 is a leap year"},
      {"19000229", "February 1900 has 28 days", "a century not divisible by 400 is not"},
      {"20230229", "February 2023 has 28 days", "an ordinary year"},
      {"00000101", "there is no year 0", "the calendar goes from 1 BC to AD 1"},
      {"20261131", "November has 30 days", "a month of 30 days"},
      {"20261231", "", "the last day of a month of 31 days"},
      {"20261301", "there is no month 13", "past December"},
      {"20260015", "there is no month 0", "before January"},
      {"20261100", "there is no day 0", "days count from 1"},
      {"2026113", "it is not eight digits yyyymmdd", "too short"},
      {"2026-1-3", "it is not eight digits yyyymmdd", "separators"},
      {"", "it is not eight digits yyyymmdd", "empty"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(CalendarDateFault(c.Text), c.Fault) << c.Text << ": " << c.Why;
    // A date must come back exactly when no fault is reported.
    EXPECT_EQ(ReadCalendarDate(c.Text).has_value(), c.Fault.empty()) << c.Text << ": " << c.Why;
  }
}

TEST(CalendarDateTest, ReadsTheDayItNames) {
  using namespace std::chrono;
  // Month 2 and day 29 cannot be swapped unnoticed, as there is no month 29.
  EXPECT_EQ(ReadCalendarDate("20240229"), year_month_day{year{2024} / February / 29});
}

}  // namespace
