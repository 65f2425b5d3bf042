// The open months, from the closing year-month and today: the ends of months of every length, the
// turn of the year, and the closing months that leave none open or are no month at all.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/run/OpenMonths.h"

namespace {

using namespace std::chrono;

// The closing month is the last one closed, so the range starts on the first of the month after it
// and ends on the last day of today's month, not on today itself: 202610 with 4 January 2027 gives
// 20261101 to 20270131. When the closing month is today's month or later, or none is recorded,
// both ends are empty.
TEST(OpenMonthsTest, RunFromTheDayAfterTheClosingMonthToTheEndOfThisMonth) {
  const struct {
    const char* Reason;
    std::string Closing;
    year_month_day Today;
    std::string From, To;  // both empty: none open
  } cases[] = {
      {"closed to a 31-day month, today in a 31-day month", "202610", 2027y / January / 4,
       "20261101", "20270131"},
      {"closed to a 30-day month", "202611", 2026y / December / 10, "20261201", "20261231"},
      {"closed to December: the open months begin the next year", "202612", 2027y / March / 15,
       "20270101", "20270331"},
      {"today in a 30-day month, on its last day", "202603", 2026y / April / 30, "20260401",
       "20260430"},
      {"today on the first of the month", "202610", 2026y / December / 1, "20261101", "20261231"},
      {"February of a leap year", "202401", 2024y / February / 1, "20240201", "20240229"},
      {"February of a common year", "202212", 2023y / February / 28, "20230101", "20230228"},
      {"February of a century that is no leap year", "210001", 2100y / February / 2, "21000201",
       "21000228"},
      {"closed to the current month: nothing open", "202701", 2027y / January / 31, "", ""},
      {"closed to a later month: nothing open", "202703", 2027y / January / 4, "", ""},
      {"closed to December, today in December of that year", "202612", 2026y / December / 31, "",
       ""},
      {"no closing month recorded", "", 2027y / January / 4, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    const TOpenMonths open = OpenMonthsAfter(c.Closing, c.Today);
    EXPECT_EQ(open.Closing, c.Closing);
    EXPECT_EQ(open.From, c.From);
    EXPECT_EQ(open.To, c.To);
    // AnyOpen is held to the expected From, so a case with an empty From also demands that nothing
    // is reported open.
    EXPECT_EQ(open.AnyOpen(), !c.From.empty());
  }
}

// The values fail in different ways: too short or too long, month 13 or 00, year 0000, letters, a
// dash or a blank among the six characters. The message must quote the value as stored, so that
// the bad row can be found.
TEST(OpenMonthsTest, AClosingMonthThatIsNoMonthIsNamedWithItsColumn) {
  for (const char* closing :
       {"2026", "202613", "202600", "000012", "2026-1", "abcdef", "2026101", "20261 "}) {
    SCOPED_TRACE(closing);
    try {
      OpenMonthsAfter(closing, 2027y / January / 4);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("QZLCBA"), std::string::npos) << message;
      EXPECT_NE(message.find("CBA002: '" + std::string(closing) + "'"), std::string::npos)
          << message;
    }
  }
}

}  // namespace
