// What counts as blank in a code or an id: the blanks and the control characters.
#pragma once

#include <string>
#include <string_view>

// Bytes up to 0x20 (space, tab, line ends, NUL and the other C0 controls) and DEL (0x7F).
// Bytes of multi-byte characters (0x80 and up) are never blank.
inline bool IsBlankOrControl(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code <= 0x20 || code == 0x7F;
}

// The blanks between the words of a text a machine reads (an SQL statement, a connection
// target): space, tab, line feed, vertical tab, form feed and carriage return, as both databases
// read them and whatever the locale; any other control character is no blank there.
inline bool IsWhiteSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// True for a text of nothing but blanks and control characters, the empty text included.
bool IsBlank(std::string_view text);

// `text` without the blanks and control characters at both ends.
std::string TrimBlanks(std::string_view text);
