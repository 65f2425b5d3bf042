// The utility unit: rounding, comparison, division, dates, range conditions, year-month display.
#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <random>
#include <stdexcept>
#include <string>

#include "host/Libqzl.h"
#include "platform/EConvertError.h"

namespace {

// The results are compared exactly, which works because a correct result is the same double as the
// literal. Multiplying by 100 and rounding would not do: 1.005 is stored slightly below its half
// and would give 1.0 where 1.01 is expected. The allowance for this must stay small, as
// 1.0049999999 still has to give 1.0.
TEST(FourOutFiveInTest, RoundsHalfUpOnTheWrittenDecimal) {
  struct TCase {
    double Value;
    int Decimals;
    double Expected;
  };
  const TCase cases[] = {
      // the doubles nearest these lie just below the half; the written value decides
      {1.005, 2, 1.01},
      {2.675, 2, 2.68},
      {0.285, 2, 0.29},
      {0.045, 2, 0.05},
      {1.234, 2, 1.23},
      {1.0049999999, 2, 1.0},
      {12.345, 2, 12.35},
      {9.995, 2, 10.0},
      {0.005, 2, 0.01},
      {0.004, 2, 0.0},
      {0.0004, 2, 0.0},
      {12.3, 4, 12.3},
      {1.5e20, 2, 1.5e20},
      {0.0, 2, 0.0},
      // negative values: half away from zero
      {-1.005, 2, -1.01},
      {-2.5, 0, -3.0},
      {-2.4, 0, -2.0},
      // no decimals
      {2.5, 0, 3.0},
      {0.5, 0, 1.0},
      {2.4999, 0, 2.0},
      {99.5, 0, 100.0},
      // negative decimals count as none
      {123.456, -1, 123.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FourOutFiveIn(c.Value, c.Decimals), c.Expected)
        << c.Value << " to " << c.Decimals << " decimals";
  }
}

TEST(FourOutFiveInTest, CostAmountIsRoundedFromTheUnroundedProduct) {
  // Rounding the unit cost first would lose money: 1.23 times 10 is 12.3, while the unrounded
  // product 12.34 is the amount wanted.
  EXPECT_EQ(FourOutFiveIn(1.234, 2), 1.23);
  EXPECT_EQ(FourOutFiveIn(10 * 1.234, 2), 12.34);
}

// Quantities and unit costs as the suite stores them (a few decimals), against the exact
// decimal product rounded half up in integers.
TEST(FourOutFiveInTest, ProductsRoundAsDecimalArithmeticDoes) {
  // The seed is fixed, so each run draws the same numbers and a failure can be repeated.
  std::mt19937_64 random(20261101);
  // Indexed by a number of decimals. The largest index used for rounding is 7, from a quantity
  // with 3 decimals, a cost with 4 and an amount with none.
  const int64_t powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 10; ++i) {
    const int quantityDecimals = static_cast<int>(random() % 4);
    const int costDecimals = static_cast<int>(random() % 5);
    const int amountDecimals = static_cast<int>(random() % 5);
    // Below 10^7 and 10^8, so the product has at most 15 digits.
    int64_t quantityUnits = static_cast<int64_t>(random() % powers[1 + random() % 7]);
    // The limit is itself drawn at random, so short numbers come up about as often as long ones
    // instead of nearly all having the full length.
    const int64_t costUnits = static_cast<int64_t>(random() % powers[1 + random() % 8]);
    if (random() % 4 == 0) quantityUnits = -quantityUnits;
    // Built from decimal text so that the double is the one nearest to the decimal, as it would be
    // for a literal: 1005 units with 3 decimals become "1005e-3", which reads as 1.005.
    const double quantity =
        std::stod(std::to_string(quantityUnits) + "e-" + std::to_string(quantityDecimals));
    const double cost = std::stod(std::to_string(costUnits) + "e-" + std::to_string(costDecimals));

    // The exact product has quantityDecimals + costDecimals decimals.
    const int productDecimals = quantityDecimals + costDecimals;
    // Worked out without the sign, so that adding half a unit rounds away from zero for negative
    // amounts too. The sign is put back when the text is built.
    int64_t magnitude = (quantityUnits < 0 ? -quantityUnits : quantityUnits) * costUnits;
    int keptDecimals = productDecimals;
    if (amountDecimals < productDecimals) {
      // For 3 x 1.005 the magnitude is 3015 with 3 decimals. Two are wanted, so the unit is 10 and
      // (3015 + 5) / 10 gives 302, which is 3.02. If the amount has at least as many decimals as
      // the product, nothing is rounded and this step is skipped.
      const int64_t unit = powers[productDecimals - amountDecimals];
      magnitude = (magnitude + unit / 2) / unit;
      keptDecimals = amountDecimals;
    }
    // A negative quantity with a product that rounds to zero gives "-0e-2". That reads as negative
    // zero, which compares equal to 0.0, so it needs no special case.
    const std::string exact = (quantityUnits < 0 ? "-" : "") + std::to_string(magnitude) + "e-" +
                              std::to_string(keptDecimals);
    const double expected = std::stod(exact);

    // The product is taken in doubles, as a caller would do it, so its error adds to those of the
    // two factors; the rounding has to absorb all three.
    const double rounded = FourOutFiveIn(quantity * cost, amountDecimals);
    if (rounded != expected) {
      ++failures;
      // Seventeen digits are enough to tell two different doubles apart, so a wrong last bit shows
      // in the message. The failure does not stop the test; the loop ends after ten of them.
      ADD_FAILURE() << std::setprecision(17) << quantity << " x " << cost << " to "
                    << amountDecimals << " decimals: " << rounded << ", exact " << exact;
    }
  }
}

TEST(FourOutFiveInTest, ProductsJustBelowAHalfRoundUp) {
  // Each product lies just below its half as a double (3 x 1.005 is 3.0149999999999997).
  EXPECT_EQ(FourOutFiveIn(3 * 1.005, 2), 3.02);
  // The exact products are 1.995 here, 8.025 and -3.015 below; each sits on a half at the third
  // decimal and moves away from zero.
  EXPECT_EQ(FourOutFiveIn(7 * 0.285, 2), 2.0);
  EXPECT_EQ(FourOutFiveIn(3 * 2.675, 2), 8.03);
  EXPECT_EQ(FourOutFiveIn(-3 * 1.005, 2), -3.02);
}

TEST(CompareFloatTest, EqualWithinTheToleranceElseOrdered) {
  struct TCase {
    double A, B;
    int Expected;
  };
  // The cases place the tolerance between 1e-10, which still counts as equal, and 1e-8, which is
  // already ordered. 0.1 + 0.2 differs from 0.3 only in the last bits and has to count as equal.
  const TCase cases[] = {
      {1.0, 1.0, 0},  {1.0, 1.0 + 1e-10, 0}, {0.0, -0.0, 0},  {0.1 + 0.2, 0.3, 0},
      {1.0, 1.1, -1}, {1.1, 1.0, 1},         {0.0, 1e-8, -1}, {-1e-8, 0.0, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareFloat(c.A, c.B), c.Expected) << c.A << " " << c.B;
}

TEST(DoDivTest, DividesTheFirstByTheSecond) {
  EXPECT_EQ(DoDiv(12, 1), 12.0);
  // Integer arguments are divided as floating point numbers; an integer division would give 0 here
  // and for -3 by 4.
  EXPECT_EQ(DoDiv(1, 12), 1.0 / 12.0);
  EXPECT_EQ(DoDiv(-3, 4), -0.75);
}

TEST(GetAfterNDaysTest, AddsCalendarDays) {
  struct TCase {
    std::string Date;
    int Days;
    std::string Expected;
  };
  // The leap year rule is covered at the centuries: 2000 has a 29 February because it is divisible
  // by 400, 1900 has none. Days may be negative or zero, and an empty date stays empty instead of
  // being refused.
  const TCase cases[] = {
      {"20261130", 1, "20261201"},
      {"20261231", 1, "20270101"},
      {"20240228", 1, "20240229"},
      {"20230228", 1, "20230301"},
      {"20000228", 1, "20000229"},
      {"19000228", 1, "19000301"},
      {"20240229", 1, "20240301"},
      {"20260301", -1, "20260228"},
      {"20261115", 0, "20261115"},
      {"20260101", 365, "20270101"},
      {"", 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetAfterNDays(c.Date, c.Days, 2), c.Expected) << c.Date;
}

TEST(GetAfterNDaysTest, RejectsWhatIsNotADateNamingIt) {
  // Seven and nine digits, a month 13, days that their month does not have, a day 0, a stray
  // letter, a leading blank, plain letters and separators. A day too many is refused, not carried
  // over into the next month.
  for (std::string date : {"2026113", "202611300", "20261301", "20260230", "20230229", "20261100",
                           "2026113x", " 20261130", "abcdefgh", "2026-11-3"}) {
    try {
      GetAfterNDays(date, 1, 2);
      ADD_FAILURE() << "accepted " << date;
    } catch (const EConvertError& error) {
      // The message has to contain the refused value in single quotes, so that the user can see
      // which date was meant.
      EXPECT_NE(std::string(error.what()).find("'" + date + "'"), std::string::npos)
          << error.what();
    }
  }
  // The date is good here; it is the third argument that is refused, and with another exception
  // type than a bad date.
  EXPECT_THROW(GetAfterNDays("20261130", 1, 1), std::invalid_argument);
}

TEST(GenStartEndSQLTest, BuildsAnInclusiveRangeOfQuotedValues) {
  EXPECT_EQ(GenStartEndSQL("", "KCA005", "20261101", "20261130"),
            "(KCA005 >= '20261101' and KCA005 <= '20261130')");
  // A quote inside a value is doubled so that it cannot end the literal. An empty end is not read
  // as "no limit": the condition is still written and compares with the empty string.
  EXPECT_EQ(GenStartEndSQL("", "KCA005", "a'b", ""), "(KCA005 >= 'a''b' and KCA005 <= '')");
  // The prefix is put in front of both uses of the column as it stands, so the caller has to
  // include the dot.
  EXPECT_EQ(GenStartEndSQL("c.", "KCA005", "1", "2"), "(c.KCA005 >= '1' and c.KCA005 <= '2')");
}

TEST(TransDateOutTest, ShowsTheYearMonthByTheFormat) {
  struct TCase {
    std::string YearMonth;
    bool Flag;
    std::string Format;
    std::string Expected;
  };
  // With the flag set, the format decides the order, separators and width, while the day goes
  // together with the separator that belonged to it: "dd/mm/yyyy" gives 11/2026 and "yyyy年mm月dd日"
  // gives 2026年11月. A single m drops the leading zero, yy keeps two digits, and upper case letters
  // mean the same as lower case.
  const TCase cases[] = {
      {"202611", false, "", "2026/11"},
      {"202611", false, "yyyy年mm月dd日", "2026/11"},  // the flag decides, not the format
      {"202611", true, "yyyy年mm月dd日", "2026年11月"},
      {"202611", true, "yyyy/mm/dd", "2026/11"},
      {"202611", true, "dd/mm/yyyy", "11/2026"},
      {"202611", true, "mm-dd-yyyy", "11-2026"},
      {"202611", true, "yyyymmdd", "202611"},
      {"202605", true, "yyyy/m/d", "2026/5"},
      {"202605", true, "yy.mm", "26.05"},
      {"202605", true, "YYYY/MM/DD", "2026/05"},
      {"202605", true, "", "2026/05"},  // no format of its own: the default
      // not a year-month: as given
      {"", true, "yyyy/mm", ""},
      {"2026", false, "", "2026"},
      {"2026113", false, "", "2026113"},
      {"2026ab", true, "yyyy/mm", "2026ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TransDateOut(c.YearMonth, c.Flag, c.Format), c.Expected)
        << c.YearMonth << " " << c.Flag << " " << c.Format;
  }
}

}  // namespace
