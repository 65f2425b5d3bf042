// Lifting of single-quoted literals out of a statement text.
#include "host/db/TLiftedStatement.h"

namespace {

// Index just past the construct that `quote` opens at `at` (a doubled quote stays inside),
// or npos when it is not closed.
size_t SkipQuoted(std::string_view sql, size_t at, char quote) {
  for (size_t i = at + 1; i < sql.size(); ++i) {
    if (sql[i] != quote) continue;
    if (i + 1 < sql.size() && sql[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

}  // namespace

TLiftedStatement LiftLiterals(std::string_view sql) {
  TLiftedStatement lifted;
  lifted.Skeleton.reserve(sql.size());
  size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    size_t end = std::string_view::npos;
    if (c == '\'') {
      end = SkipQuoted(sql, i, '\'');
      if (end == std::string_view::npos) break;
      std::string value;
      value.reserve(end - i - 2);
      for (size_t k = i + 1; k + 1 < end; ++k) {
        value += sql[k];
        if (sql[k] == '\'') ++k;  // a doubled quote stands for one
      }
      lifted.Literals.push_back(std::move(value));
      lifted.Skeleton += '?';
      i = end;
      continue;
    }
    if (c == '"') {
      end = SkipQuoted(sql, i, '"');
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      end = sql.find('\n', i);
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      end = sql.find("*/", i + 2);
      if (end != std::string_view::npos) end += 2;
    } else {
      lifted.Skeleton += c;
      ++i;
      continue;
    }
    if (end == std::string_view::npos) break;
    lifted.Skeleton.append(sql.substr(i, end - i));
    i = end;
  }
  lifted.Skeleton.append(sql.substr(i));  // an unclosed construct runs to the end unchanged
  return lifted;
}
