// Number to text in general format: at most 15 significant digits, no trailing zeros, "-0" as "0".
#pragma once

#include <string>

// Fixed notation for decimal exponents -4 to 14 ("0.0001", "123456789012345"); beyond that
// mantissa, "E" and exponent ("1E-5", "-2.5E-7", "1.5E20").
// Raises EConvertError for a value that is not finite (it must never reach the database).
std::string FloatToStr(double value);
