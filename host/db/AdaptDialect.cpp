// Rewrites the server-dialect constructs that our backends do not accept.
#include "host/db/AdaptDialect.h"

#include "host/db/TSqlScanner.h"

namespace {

// Where "from " goes into a delete without it; npos for any other text.
size_t MissingFrom(std::string_view sql) {
  // Every statement passes here: one that plainly starts with another name is let through at
  // its first character.
  const size_t first = SkipSqlBlanks(sql, 0);
  if (first < sql.size() && sql[first] != 'd' && sql[first] != 'D' &&
      IsSqlNameCharacter(sql[first]))
    return std::string_view::npos;
  size_t next = 0;
  if (SqlWordAt(sql, next) != "delete") return std::string_view::npos;
  if (next == sql.size() || !IsWhiteSpace(sql[next])) return std::string_view::npos;
  next = SkipSqlBlanks(sql, next);
  // Only a table name may follow; anything else is left for the database to judge.
  size_t after = next;
  if (next == sql.size() || !(IsSqlNameCharacter(sql[next]) || sql[next] == '"') ||
      SqlWordAt(sql, after) == "from")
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
