// Format, FloatToStr, the strict text-to-number reads and the blank rule.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/BlankText.h"
#include "platform/EConvertError.h"
#include "platform/FloatToStr.h"
#include "platform/Format.h"
#include "platform/TextToNumber.h"

namespace {

// Runs with a comma decimal separator when the system has such a locale, as a GUI would set.
class TCommaLocale {
 public:
  // Tries the names in order and stops at the first one the system accepts. setlocale returns null
  // and changes nothing for an unknown name, so with none installed the locale stays as it was and
  // FActive stays false.
  TCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
      if (std::setlocale(LC_ALL, name) != nullptr) {
        FActive = true;
        break;
      }
  }
  // Sets "C", the locale a program starts in, not whatever was in force before. The destructor
  // also runs when a test skips or fails early, so tests that follow in the same process do not
  // inherit the comma.
  ~TCommaLocale() { std::setlocale(LC_ALL, "C"); }
  bool Active() const { return FActive; }

 private:
  bool FActive = false;
};

}  // namespace

TEST(FormatTest, SubstitutesTextArguments) {
  struct TCase {
    const char* Template;
    std::vector<std::string> Args;
    const char* Expected;
  };
  // Besides plain substitution, the rows fix three rules: a doubled percent sign gives one, a
  // template without directives comes back unchanged, and surplus arguments are ignored, as
  // "unused" is in the last row.
  const std::vector<TCase> cases = {
      {"当发现关账年月(%s)之后的借出异动明细档信息有错误时, ",
       {"2026/11"},
       "当发现关账年月(2026/11)之后的借出异动明细档信息有错误时, "},
      {"进度:%s   单号:%s", {"3/14", "LO-001"}, "进度:3/14   单号:LO-001"},
      {"100%% of %s", {"rows"}, "100% of rows"},
      {"no arguments", {}, "no arguments"},
      {"%s", {"%s and %%"}, "%s and %%"},  // arguments are not formatted again
      {"%s-%s", {"a", "b", "unused"}, "a-b"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Template);
    EXPECT_EQ(Format(test.Template, test.Args), test.Expected);
  }
}

// One argument is supplied each time. The first template lacks its second argument, "50%" ends in
// a lone percent sign, and the other two use directives that are not %s.
TEST(FormatTest, MissingArgumentOrOtherDirectiveIsAnError) {
  for (const char* templ : {"%s and %s", "%d rows", "50%", "%.2f"}) {
    SCOPED_TRACE(templ);
    try {
      Format(templ, {"one"});
      // Reached only when Format returned instead of throwing. FAIL leaves the test function, so
      // the remaining templates are not tried.
      FAIL();
    } catch (const EConvertError& error) {
      // The message has to quote the whole template, so that an error can be traced to its text.
      EXPECT_NE(std::string(error.what()).find(templ), std::string::npos) << error.what();
    }
  }
}

TEST(FloatToStrTest, GeneralFormatWithFifteenSignificantDigits) {
  struct TCase {
    double Value;
    const char* Expected;
  };
  // Rounding to 15 digits comes before the choice of form: 999999999999999.9 rounds up to 16
  // digits before the point and so becomes 1E15, while 99999999999999.9 has exactly 15 digits and
  // stays as it is. At the small end 0.0001 is still written out and 0.00001 is not. The exponent
  // has a capital E, no plus sign and no padding zeros, and negative zero loses its sign. The
  // computed values, such as 0.1 * 3, carry a binary error beyond the fifteenth digit that must
  // not show.
  const std::vector<TCase> cases = {
      {0.0, "0"},
      {-0.0, "0"},
      {2.5 * 4, "10"},
      {0.1 * 3, "0.3"},
      {12.5, "12.5"},
      {-12.5, "-12.5"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-0.000025, "-2.5E-5"},
      {0.123456789012345678, "0.123456789012346"},
      {99999999999999.9, "99999999999999.9"},
      {999999999999999.9, "1E15"},
      {1000000, "1000000"},
      {0.1 + 0.2, "0.3"},
      {1.005 * 1000, "1005"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Expected);
    EXPECT_EQ(FloatToStr(test.Value), test.Expected);
  }
}

// Amounts are written from their digits, not by the general conversion: both must give the
// same text for every value, those near a short decimal and those far from any.
TEST(FloatToStrTest, AmountsWrittenFromTheirDigitsAreTheGeneralFormat) {
  // The reference text. to_chars ignores the locale and writes no terminator, hence the string
  // built from two pointers. At 15 digits the longest result is far below 64 characters, so the
  // error code is not looked at.
  const auto general = [](double value) {
    char buffer[64];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15).ptr;
    return std::string(buffer, end);
  };
  // A fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 random(20261225);
  std::vector<double> values = {0.0001,
                                0.001,
                                0.1,
                                0.5,
                                1,
                                9.99,
                                10.01,
                                999999999999999,
                                99999999999999.9,
                                0.000123456789,
                                123456.000001,
                                1e14,
                                0.30000000000000004,
                                5240.49,
                                111.263,
                                1653.11,
                                0.2134};
  // Decimals with 0 to 11 places: even rounds take up to 6 digits, odd ones up to 15. Digits
  // 524049 with two places give 5240.49.
  for (int decimals = 0; decimals <= 11; ++decimals) {
    for (int i = 0; i < 2000; ++i) {
      const auto digits = static_cast<int64_t>(random() % 1000000000000000u);
      const double shift = std::pow(10.0, decimals);
      values.push_back(static_cast<double>(digits % (i % 2 == 0 ? 1000000 : 1000000000000000)) /
                       shift);
      values.push_back(static_cast<double>(digits) * (1 / shift));  // off by an ulp or so
    }
  }
  // Values far from any short decimal: the top 53 random bits become an exact fraction in [0, 1),
  // then scaled by a power of ten from -5 to 14. The results stay below 1e14, and some fall under
  // 0.0001, where the exponent form begins.
  for (int i = 0; i < 20000; ++i) {
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), -53) *
                     std::pow(10.0, static_cast<double>(random() % 20) - 5));
  }
  int fixedTexts = 0;
  for (double value : values) {
    for (double signedValue : {value, -value}) {
      const std::string expected = general(signedValue);
      // The two sides spell exponents differently, 1e-05 here against 1E-5 from FloatToStr, so
      // such texts cannot be compared directly.
      if (expected.find('e') != std::string::npos) continue;  // the exponent way is the general one
      ++fixedTexts;
      // Stops at the first mismatch instead of reporting thousands, and prints the value in
      // hexadecimal, which shows its exact bits.
      ASSERT_EQ(FloatToStr(signedValue), expected) << std::hexfloat << signedValue;
    }
  }
  // Guards against the loop skipping nearly everything. There are 48000 decimals, 20000 scaled
  // fractions and 17 listed values, each tried with both signs, so about 136000 candidates.
  EXPECT_GT(fixedTexts, 50000);
}

TEST(FloatToStrTest, ValuesThatAreNotFiniteAreRefused) {
  for (double value :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity()})
    EXPECT_THROW(FloatToStr(value), EConvertError);
}

TEST(TextToNumberTest, ReadsDecimalNumbersStrictly) {
  struct TCase {
    const char* Text;
    std::optional<double> Float;
    std::optional<int64_t> Integer;
  };
  // Blanks around a number are accepted, blanks inside it are not. The integer read takes only a
  // sign and digits, so "5." and "1e3" are numbers for the float read alone. 9223372036854775807
  // is the largest int64_t; one more overflows and gives nothing, while as doubles both round to
  // the same value. "1e999" gives nothing rather than infinity.
  const std::vector<TCase> cases = {
      {"12", 12, 12},
      {"-12", -12, -12},
      {"+12", 12, 12},
      {"  7\t", 7, 7},
      {"12.5", 12.5, std::nullopt},
      {".5", 0.5, std::nullopt},
      {"5.", 5, std::nullopt},
      {"1e3", 1000, std::nullopt},
      {"-2.5E-2", -0.025, std::nullopt},
      {"9223372036854775807", 9223372036854775807.0, INT64_MAX},
      {"9223372036854775808", 9223372036854775808.0, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt},
      {"1,5", std::nullopt, std::nullopt},
      {"1 2", std::nullopt, std::nullopt},
      {"1e", std::nullopt, std::nullopt},
      {"e5", std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
      {"0x1A", std::nullopt, std::nullopt},
      {"1e999", std::nullopt, std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Text);
    EXPECT_EQ(TextToFloat(test.Text), test.Float);
    EXPECT_EQ(TextToInteger(test.Text), test.Integer);
  }
  // The default replaces any text the strict integer read refuses: "4.2" gives -1 and is not cut
  // to 4.
  EXPECT_EQ(StrToIntDef("42", -1), 42);
  EXPECT_EQ(StrToIntDef("4.2", -1), -1);
  EXPECT_EQ(StrToIntDef("", 0), 0);
}

TEST(TextToNumberTest, ConversionsIgnoreTheProcessLocale) {
  TCommaLocale locale;
  // Under a locale with a decimal point the checks below would pass without proving anything.
  if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_EQ(TextToFloat("12.5"), 12.5);
  EXPECT_EQ(TextToFloat("12,5"), std::nullopt);
  EXPECT_EQ(FloatToStr(12.5), "12.5");
}

// One rule for codes and ids: blanks and all control characters, DEL among them; bytes of
// multi-byte characters are text.
TEST(BlankTextTest, BlanksAndControlCharactersAtBothEnds) {
  // The string holding a NUL is built with its length, since the literal alone would end at that
  // byte. \x7e is the last printable ASCII character, just below DEL, and must stay. Bytes from
  // 0x80 up are negative where char is signed, so a plain comparison with the blank would wrongly
  // trim the no-break space.
  const struct {
    std::string Text;
    bool Blank;
    std::string Trimmed;
  } cases[] = {
      {"", true, ""},
      {" \t\r\n", true, ""},
      {std::string("\0\x1f", 2), true, ""},
      {"\x7f", true, ""},
      {" \x7fW1\x7f\t", false, "W1"},
      {"W 1", false, "W 1"},
      {"\x7eW1", false, "\x7eW1"},
      {"\xc2\xa0", false, "\xc2\xa0"},  // a no-break space in UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.Text + "'");
    EXPECT_EQ(IsBlank(c.Text), c.Blank);
    EXPECT_EQ(TrimBlanks(c.Text), c.Trimmed);
  }
}
