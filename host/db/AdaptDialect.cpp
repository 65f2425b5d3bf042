// Rewrites the server-dialect constructs that our backends do not accept.
#include "host/db/AdaptDialect.h"

#include "host/db/TSqlScanner.h"
#include "platform/BlankText.h"

namespace {

bool StartsName(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '"';
}

// Where "from " goes into a delete without it; npos for any other text.
size_t MissingFrom(std::string_view sql) {
  // Every statement passes here: one that plainly starts with another word is let through at
  // its first letter.
  size_t first = 0;
  while (first < sql.size() && IsWhiteSpace(sql[first])) ++first;
  if (first < sql.size() && sql[first] != 'd' && sql[first] != 'D' &&
      ((sql[first] >= 'a' && sql[first] <= 'z') || (sql[first] >= 'A' && sql[first] <= 'Z')))
    return std::string_view::npos;
  size_t next = 0;
  if (SqlWordAt(sql, next) != "delete") return std::string_view::npos;
  if (next == sql.size() || !IsWhiteSpace(sql[next])) return std::string_view::npos;
  while (next < sql.size() && IsWhiteSpace(sql[next])) ++next;
  // Only a table name may follow; anything else is left for the database to judge.
  size_t after = next;
  if (next == sql.size() || !StartsName(sql[next]) || SqlWordAt(sql, after) == "from")
    return std::string_view::npos;
  return next;
}

}  // namespace

std::string AdaptDialect(std::string_view sql) {
  std::string adapted;
  if (const size_t at = MissingFrom(sql); at != std::string_view::npos) {
    adapted.append(sql.substr(0, at)).append("from ").append(sql.substr(at));
  } else {
    adapted.assign(sql);
  }
  return adapted;
}

const std::string& AdaptDialect(const std::string& sql, std::string& adapted) {
  const size_t at = MissingFrom(sql);
  if (at == std::string_view::npos) return sql;
  adapted.assign(sql, 0, at).append("from ").append(sql, at);
  return adapted;
}
