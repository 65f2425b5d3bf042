// Number formats for erphost's output.
#include "app/TextFormat.h"

#include <cstdio>

// Formats numbers for printing, with commas placed by counting the digits still to come and
// decimals left to snprintf.
std::string GroupDigits(int64_t value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string grouped = value < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // For 1234567, commas go before indexes 1 and 4, where 6 and 3 digits remain.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}
