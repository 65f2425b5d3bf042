// Formatting of dates and year-months by format texts.
#include "host/DateDisplay.h"

#include <cctype>
#include <vector>

#include "host/CalendarDate.h"

namespace {

// Shows dates by a format text and reads such texts back. Parse cuts the format into date tokens
// and literals; FormatDateDisplay writes the parts out, and ReadDateDisplay matches the digit
// groups of a text to the same tokens in order. Whatever is read back passes through
// IsCalendarDay, so the result is a real day as yyyymmdd or an empty text.
enum class TDateToken { Year4, Year2, Month2, Month1, Day2, Day1, Literal };

// Text is a view into the format, so the parts may not outlive it. It is empty for date tokens.
struct TFormatPart {
  TDateToken Token;
  std::string_view Text;  // the literal's characters (one code point)
};

// Length of a UTF-8 character by its first byte: 0xE5, which starts 年, gives 3. ASCII and stray
// continuation bytes give 1.
size_t CodePointLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// A run of one letter in either case becomes one token, so "yyyy/mm/dd" gives five parts. The
// letters y, m and d are tokens wherever they stand, even inside a word.
std::vector<TFormatPart> Parse(std::string_view format) {
  std::vector<TFormatPart> parts;
  size_t i = 0;
  while (i < format.size()) {
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i])));
    if (letter == 'y' || letter == 'm' || letter == 'd') {
      size_t run = 1;
      while (i + run < format.size() &&
             std::tolower(static_cast<unsigned char>(format[i + run])) == letter) {
        ++run;
      }
      TDateToken token = letter == 'y'   ? (run >= 3 ? TDateToken::Year4 : TDateToken::Year2)
                         : letter == 'm' ? (run >= 2 ? TDateToken::Month2 : TDateToken::Month1)
                                         : (run >= 2 ? TDateToken::Day2 : TDateToken::Day1);
      parts.push_back({token, {}});
      i += run;
      continue;
    }
    size_t length = CodePointLength(static_cast<unsigned char>(format[i]));
    // A format cut off inside a character yields only the bytes that are left.
    if (i + length > format.size()) length = format.size() - i;
    parts.push_back({TDateToken::Literal, format.substr(i, length)});
    i += length;
  }
  return parts;
}

// "05" becomes "5", while "0" and an empty text stay as they are.
std::string_view WithoutLeadingZero(std::string_view digits) {
  return digits.size() > 1 && digits[0] == '0' ? digits.substr(1) : digits;
}

}  // namespace

bool IsDigits(std::string_view text, size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string FormatDateDisplay(std::string_view year, std::string_view month, std::string_view day,
                              std::string_view format) {
  std::vector<TFormatPart> parts = Parse(format);
  if (day.empty()) {
    for (size_t i = 0; i < parts.size();) {
      if (parts[i].Token != TDateToken::Day2 && parts[i].Token != TDateToken::Day1) {
        ++i;
        continue;
      }
      // The range to erase excludes its end. In "dd/mm/yyyy" the day and the slash after it go,
      // leaving "mm/yyyy"; in "yyyy/mm/dd" nothing follows the day, so the slash before it goes.
      size_t from = i, to = i + 1;
      if (to < parts.size() && parts[to].Token == TDateToken::Literal) {
        ++to;
      } else if (from > 0 && parts[from - 1].Token == TDateToken::Literal) {
        --from;
      }
      parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(from),
                  parts.begin() + static_cast<std::ptrdiff_t>(to));
      // The parts behind the gap have moved down to this index, so it is examined again without
      // advancing.
      i = from;
    }
  }
  std::string shown;
  for (const TFormatPart& part : parts) {
    switch (part.Token) {
      case TDateToken::Year4:
        shown += year;
        break;
      case TDateToken::Year2:
        // "2026" shows as "26"; the size check keeps substr in range for shorter years.
        shown += year.size() > 2 ? year.substr(year.size() - 2) : year;
        break;
      case TDateToken::Month2:
        shown += month;
        break;
      case TDateToken::Month1:
        shown += WithoutLeadingZero(month);
        break;
      case TDateToken::Day2:
        shown += day;
        break;
      case TDateToken::Day1:
        shown += WithoutLeadingZero(day);
        break;
      case TDateToken::Literal:
        shown += part.Text;
        break;
    }
  }
  return shown;
}

bool IsCalendarDay(std::string_view text) {
  return ReadCalendarDate(text).has_value();
}

std::string ReadDateDisplay(std::string_view shown, std::string_view format) {
  std::vector<TDateToken> tokens;
  for (const TFormatPart& part : Parse(format)) {
    if (part.Token != TDateToken::Literal) tokens.push_back(part.Token);
  }
  // Any character that is not a digit ends a group and is not compared with the format, so
  // "2026-11-05" is also read by "yyyy/mm/dd".
  std::vector<std::string_view> groups;
  for (size_t i = 0; i < shown.size();) {
    if (shown[i] < '0' || shown[i] > '9') {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < shown.size() && shown[i] >= '0' && shown[i] <= '9') ++i;
    groups.push_back(shown.substr(start, i - start));
  }
  // Eight digits typed without separators are read in the format's order, 4 + 2 + 2.
  if (groups.size() == 1 && groups[0].size() == 8 && tokens.size() == 3) {
    std::string_view digits = groups[0];
    groups.clear();
    for (const TDateToken token : tokens) {
      const size_t width = token == TDateToken::Year4 ? 4 : 2;
      // A format with two four-digit years uses up the eight digits before its third token.
      if (digits.size() < width) return {};
      groups.push_back(digits.substr(0, width));
      digits.remove_prefix(width);
    }
  }
  if (groups.size() != tokens.size()) return {};
  std::string year, month, day;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view group = groups[i];
    switch (tokens[i]) {
      case TDateToken::Year4:
        // A second year token finds the year already set and is refused, as repeated month and day
        // tokens are.
        if (group.size() != 4 || !year.empty()) return {};
        year = group;
        break;
      case TDateToken::Year2:
        if (group.size() != 2 || !year.empty()) return {};
        year = "20" + std::string(group);
        break;
      case TDateToken::Month2:
      case TDateToken::Month1:
        if (group.size() > 2 || !month.empty()) return {};
        month = group.size() == 1 ? "0" + std::string(group) : std::string(group);
        break;
      case TDateToken::Day2:
      case TDateToken::Day1:
        if (group.size() > 2 || !day.empty()) return {};
        day = group.size() == 1 ? "0" + std::string(group) : std::string(group);
        break;
      case TDateToken::Literal:
        break;
    }
  }
  // A format without a day leaves fewer than eight digits, which IsCalendarDay refuses just as it
  // does 20260230.
  const std::string date = year + month + day;
  return IsCalendarDay(date) ? date : std::string();
}
