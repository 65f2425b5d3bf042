// Rewrites the server-dialect constructs that our backends do not accept.
#include "host/db/AdaptDialect.h"

#include <cctype>

namespace {

bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

bool WordEquals(std::string_view sql, size_t at, std::string_view word) {
  if (sql.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(sql[at + i])) != word[i]) return false;
  }
  return at + word.size() == sql.size() || !IsWordChar(sql[at + word.size()]);
}

}  // namespace

std::string AdaptDialect(std::string_view sql) {
  size_t at = 0;
  while (at < sql.size() && IsBlank(sql[at])) ++at;
  if (!WordEquals(sql, at, "delete")) return std::string(sql);
  size_t next = at + 6;
  if (next == sql.size() || !IsBlank(sql[next])) return std::string(sql);
  while (next < sql.size() && IsBlank(sql[next])) ++next;
  // Only a table name may follow; anything else is left for the database to judge.
  bool tableName = next < sql.size() && (IsWordChar(sql[next]) || sql[next] == '"');
  if (!tableName || WordEquals(sql, next, "from")) {
    return std::string(sql);
  }
  std::string adapted(sql.substr(0, next));
  adapted += "from ";
  adapted += sql.substr(next);
  return adapted;
}
