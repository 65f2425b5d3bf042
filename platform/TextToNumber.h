// Strict text-to-number reads shared by data sets and the utilities.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A decimal number with optional sign, point and exponent; blanks around it allowed.
// nullopt when the text is not such a number (empty text included).
std::optional<double> TextToFloat(std::string_view text);
// An integer with optional sign; blanks around it allowed; nullopt otherwise.
std::optional<int64_t> TextToInteger(std::string_view text);
// The integer, or `fallback` when the text is empty or not an integer.
int64_t StrToIntDef(std::string_view text, int64_t fallback);
