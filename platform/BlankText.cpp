// Testing and trimming blanks in codes and ids.
#include "platform/BlankText.h"

// Both functions go by IsBlankOrControl, so a text that IsBlank accepts is trimmed to the empty
// string.
bool IsBlank(std::string_view text) {
  for (const char c : text) {
    if (!IsBlankOrControl(c)) return false;
  }
  return true;
}

std::string TrimBlanks(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsBlankOrControl(text[first])) ++first;
  while (last > first && IsBlankOrControl(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}
