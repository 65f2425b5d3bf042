// Small number formats for what erphost prints.
#pragma once

#include <cstdint>
#include <string>

// 1234567 -> "1,234,567".
std::string GroupDigits(int64_t value);
// Fixed point with `decimals` digits: 1.5 at 2 -> "1.50".
std::string Fixed(double value, int decimals);
// A word the shell reads back as it stands: bare when it holds nothing the shell treats
// specially, else in single quotes.
std::string ShellQuoted(const std::string& word);
