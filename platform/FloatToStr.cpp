// Number to text in general format with 15 significant digits.
#include "platform/FloatToStr.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "platform/EConvertError.h"

namespace {

constexpr int kPrecision = 15;
// Fixed notation for decimal exponents in [kMinFixedExponent, kPrecision); outside it the
// value is written as mantissa, "E" and exponent ("1E-5", "1.5E20").
constexpr int kMinFixedExponent = -4;

}  // namespace

std::string FloatToStr(double value) {
  if (!std::isfinite(value))
    throw EConvertError(
        "FloatToStr: " + std::string(std::isnan(value) ? "NaN" : "an infinite value") +
        " is not a number that can be written");
  if (value == 0) return "0";  // "-0" too

  // Scientific form rounds to exactly kPrecision significant digits: d.dddddddddddddde±X.
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::scientific, kPrecision - 1);
  if (error != std::errc()) throw EConvertError("FloatToStr: cannot write the value");
  std::string_view text(buffer, static_cast<size_t>(end - buffer));

  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  size_t ePos = text.find('e');
  std::string digits;
  for (char c : text.substr(0, ePos))
    if (c != '.') digits += c;
  int exponent = 0;
  std::string_view expText = text.substr(ePos + 1);
  if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string result = negative ? "-" : "";
  if (exponent >= kMinFixedExponent && exponent < kPrecision) {
    if (exponent < 0) {
      result += "0.";
      result.append(static_cast<size_t>(-exponent - 1), '0');
      result += digits;
    } else {
      size_t intDigits = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= intDigits) {
        result += digits;
        result.append(intDigits - digits.size(), '0');
      } else {
        result += digits.substr(0, intDigits);
        result += '.';
        result += digits.substr(intDigits);
      }
    }
  } else {
    result += digits.substr(0, 1);
    if (digits.size() > 1) {
      result += '.';
      result += digits.substr(1);
    }
    result += 'E';
    result += std::to_string(exponent);
  }
  return result;
}
