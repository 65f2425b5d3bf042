// Lifting of single-quoted literals out of a statement text.
#include "host/db/TLiftedStatement.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kNone = std::string_view::npos;

// Index just past the construct that `quote` opens at `at` (a doubled quote stays inside),
// or npos when it is not closed.
size_t SkipQuoted(std::string_view sql, size_t at, char quote) {
  for (size_t i = sql.find(quote, at + 1); i != kNone; i = sql.find(quote, i + 2)) {
    if (i + 1 == sql.size() || sql[i + 1] != quote) return i + 1;
  }
  return kNone;
}

bool MayOpenConstruct(char c) {
  return c == '\'' || c == '"' || c == '-' || c == '/';
}

// Index of the first character from `at` on that may open a construct (or the size), eight at
// a time: statements are mostly names and values, and lifting runs for every statement.
size_t NextOpening(std::string_view sql, size_t at) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  const auto holds = [](uint64_t word, char c) {
    const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
    return (x - kOnes) & ~x & kHighs;  // non-zero when a byte of `word` is `c`
  };
  for (uint64_t word; at + sizeof word <= sql.size(); at += sizeof word) {
    std::memcpy(&word, sql.data() + at, sizeof word);
    if ((holds(word, '\'') | holds(word, '"') | holds(word, '-') | holds(word, '/')) != 0) break;
  }
  while (at < sql.size() && !MayOpenConstruct(sql[at])) ++at;
  return at;
}

}  // namespace

void LiftLiterals(std::string_view sql, std::string& skeleton,
                  std::vector<std::string_view>& literals) {
  skeleton.clear();
  literals.clear();
  size_t copied = 0;  // text before this is in the skeleton already
  size_t i = 0;
  while ((i = NextOpening(sql, i)) < sql.size()) {
    const char c = sql[i];
    size_t end = kNone;
    if (c == '\'') {
      end = SkipQuoted(sql, i, '\'');
      if (end == kNone) break;
      skeleton.append(sql.substr(copied, i - copied));
      skeleton += '?';
      literals.push_back(sql.substr(i + 1, end - i - 2));
      i = copied = end;
      continue;
    }
    if (c == '"') {
      end = SkipQuoted(sql, i, '"');
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      end = sql.find('\n', i);
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      end = sql.find("*/", i + 2);
      if (end != kNone) end += 2;
    } else {
      ++i;
      continue;
    }
    if (end == kNone) break;  // an unclosed construct runs to the end unchanged
    i = end;
  }
  skeleton.append(sql.substr(copied));
}

std::string Unquoted(std::string_view inner) {
  std::string value;
  value.reserve(inner.size());
  for (size_t k = 0; k < inner.size(); ++k) {
    value += inner[k];
    if (inner[k] == '\'') ++k;  // a doubled quote stands for one
  }
  return value;
}

TLiftedStatement LiftLiterals(std::string_view sql) {
  TLiftedStatement lifted;
  std::vector<std::string_view> literals;
  LiftLiterals(sql, lifted.Skeleton, literals);
  lifted.Literals.reserve(literals.size());
  for (std::string_view literal : literals) lifted.Literals.push_back(Unquoted(literal));
  return lifted;
}
