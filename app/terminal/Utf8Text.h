// Whether a text is well-formed UTF-8, and how to show one that is not.
#pragma once

#include <string>
#include <string_view>

// No stray or overlong byte, no surrogate, nothing beyond U+10FFFF: what PostgreSQL takes as
// UTF8 and what readers of an SQLite text expect.
bool IsUtf8(std::string_view text);
// The text with each byte outside a well-formed sequence written as \xHH, fit for a message.
std::string ShownUtf8(std::string_view text);
