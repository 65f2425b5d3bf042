// Terminal columns of UTF-8 text, without depending on the process's locale.
#include "app/terminal/DisplayWidth.h"

#include <cstdint>

namespace {

// The length of the UTF-8 sequence that starts with `lead`; a stray byte counts as one.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

uint32_t CodePoint(std::string_view text, size_t at, size_t length) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  switch (length) {
    case 2:
      return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
    case 3:
      return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
    case 4:
      return (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
             (byte(3) & 0x3Fu);
    default:
      return byte(0);
  }
}

// The wide ranges that occur in what erphost prints: CJK, Hangul, full-width forms.
size_t Columns(uint32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                    (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                    (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

// Columns up to the end of text, or the byte length of the start that fits in `limit`.
size_t Measure(std::string_view text, size_t limit, size_t* fits) {
  size_t width = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
    if (at + length > text.size()) length = text.size() - at;
    const size_t columns = Columns(CodePoint(text, at, length));
    if (width + columns > limit) break;
    width += columns;
    at += length;
  }
  if (fits != nullptr) *fits = at;
  return width;
}

}  // namespace

size_t DisplayWidth(std::string_view text) {
  return Measure(text, SIZE_MAX, nullptr);
}

std::string FitToWidth(std::string_view text, size_t columns) {
  size_t fits = 0;
  Measure(text, columns, &fits);
  return std::string(text.substr(0, fits));
}
