// Number to text in general format with 15 significant digits.
#include "platform/FloatToStr.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/EConvertError.h"

namespace {

constexpr int kPrecision = 15;

}  // namespace

std::string FloatToStr(double value) {
  if (!std::isfinite(value))
    throw EConvertError(
        "FloatToStr: " + std::string(std::isnan(value) ? "NaN" : "an infinite value") +
        " is not a number that can be written");
  if (value == 0) return "0";  // "-0" too

  // The general format picks fixed notation for exponents -4 to 14 and drops trailing zeros.
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, kPrecision);
  if (error != std::errc()) throw EConvertError("FloatToStr: cannot write the value");
  std::string text(buffer, end);

  // The exponent is written "E", with its sign only when negative and no leading zeros:
  // "1e-05" gives "1E-5", "1.5e+20" gives "1.5E20".
  const size_t e = text.find('e');
  if (e == std::string::npos) return text;
  const char* from = text.data() + e + 1;
  if (*from == '+') ++from;
  int exponent = 0;
  std::from_chars(from, text.data() + text.size(), exponent);
  text.resize(e);
  text += 'E';
  text += std::to_string(exponent);
  return text;
}
