// Rewrites the server-dialect constructs that our backends do not accept.
#include "host/db/AdaptDialect.h"

#include "host/db/TSqlScanner.h"
#include "platform/BlankText.h"

namespace {

bool StartsName(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '"';
}

}  // namespace

std::string AdaptDialect(std::string_view sql) {
  size_t next = 0;
  if (SqlWordAt(sql, next) != "delete") return std::string(sql);
  if (next == sql.size() || !IsWhiteSpace(sql[next])) return std::string(sql);
  while (next < sql.size() && IsWhiteSpace(sql[next])) ++next;
  // Only a table name may follow; anything else is left for the database to judge.
  size_t after = next;
  if (next == sql.size() || !StartsName(sql[next]) || SqlWordAt(sql, after) == "from") {
    return std::string(sql);
  }
  std::string adapted(sql.substr(0, next));
  adapted += "from ";
  adapted += sql.substr(next);
  return adapted;
}
