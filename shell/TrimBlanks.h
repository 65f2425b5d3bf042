// Trimming of a caller id before it is compared or tested for blankness.
#pragma once

#include <string>
#include <string_view>

// `text` without the blanks and control characters at both ends (bytes up to 0x20, and 0x7F);
// bytes of multi-byte characters are kept.
std::string TrimBlanks(std::string_view text);
