// Lifting of single-quoted literals out of a statement text.
#include "host/db/TLiftedStatement.h"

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

}  // namespace

void LiftLiterals(std::string_view sql, std::string& skeleton,
                  std::vector<std::string_view>& literals) {
  skeleton.clear();
  literals.clear();
  size_t copied = 0;  // text before this is in the skeleton already
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (!MayOpenConstruct(c)) {
      ++i;
      continue;
    }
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
