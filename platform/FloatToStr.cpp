// Number to text in general format with 15 significant digits.
#include "platform/FloatToStr.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <system_error>

#include "platform/EConvertError.h"

namespace {

constexpr int kPrecision = 15;

// Most values written are amounts and quantities rounded to a few decimals. Such a value is
// the double nearest a decimal of at most 15 significant digits, and a double keeps 15 digits
// exactly, so that decimal is what the general format gives; the text is then written from
// its digits without the general conversion. False for any other value, which takes the
// general way.
bool AsShortDecimal(double value, std::string& text) {
  static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const double magnitude = std::fabs(value);
  // Below, the general format writes an exponent.
  if (!(magnitude >= 1e-4 && magnitude < 1e15)) return false;
  for (int decimals = 0; decimals < static_cast<int>(std::size(kPowers)); ++decimals) {
    const double scaled = std::nearbyint(magnitude * kPowers[decimals]);
    if (scaled >= 1e15) return false;  // more than 15 digits
    // Both exact below 2^53, so the quotient is the double nearest the decimal.
    if (scaled / kPowers[decimals] != magnitude) continue;
    char digits[24];
    const auto written =
        std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(scaled));
    const auto count = static_cast<int>(written.ptr - digits);
    text.clear();
    if (value < 0) text += '-';
    if (count > decimals) {
      text.append(digits, static_cast<size_t>(count - decimals));
    } else {
      text += '0';
    }
    if (decimals > 0) {
      text += '.';
      if (count < decimals) text.append(static_cast<size_t>(decimals - count), '0');
      const int fraction = std::min(count, decimals);
      text.append(written.ptr - fraction, static_cast<size_t>(fraction));
    }
    return true;
  }
  return false;
}

}  // namespace

std::string FloatToStr(double value) {
  if (!std::isfinite(value))
    throw EConvertError(
        "FloatToStr: " + std::string(std::isnan(value) ? "NaN" : "an infinite value") +
        " is not a number that can be written");
  if (value == 0) return "0";  // "-0" too
  if (std::string text; AsShortDecimal(value, text)) return text;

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
