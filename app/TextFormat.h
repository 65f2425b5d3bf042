// Small number formats for what erphost prints.
#pragma once

#include <cstdint>
#include <string>

// 1234567 -> "1,234,567".
std::string GroupDigits(int64_t value);
// Fixed point with `decimals` digits: 1.5 at 2 -> "1.50".
std::string Fixed(double value, int decimals);
