// Reading statements' access once per shape.
#include "host/db/TStatementShapes.h"

#include <algorithm>

#include "host/db/TLiftedStatement.h"
#include "platform/TextCase.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '#';
}

// Only these forms can be sure of what they touch; any other text reads as Unknown.
bool MayBeSure(std::string_view sql) {
  size_t at = 0;
  while (at < sql.size() && IsBlank(sql[at])) ++at;
  size_t end = at;
  while (end < sql.size() && IsNameChar(sql[end])) ++end;
  const std::string_view verb = sql.substr(at, end - at);
  return SameText(verb, "select") || SameText(verb, "delete") || SameText(verb, "insert") ||
         SameText(verb, "update");
}

// The text's skeleton (TLiftedStatement), which two texts share exactly when they differ only
// in their literals' values. False for a text with a comment, a quoted name, an open literal or
// a '?' of its own (which a literal's mark could be mistaken for): StatementAccess is never sure
// of those.
bool ShapeKey(std::string_view sql, std::string& key, std::vector<std::string_view>& literals) {
  if (!LiftLiterals(sql, key, literals)) return false;
  return static_cast<size_t>(std::count(key.begin(), key.end(), '?')) == literals.size();
}

}  // namespace

const TStatementAccess& TStatementShapes::Access(std::string_view sql) {
  if (!MayBeSure(sql) || !ShapeKey(sql, FKey, FLiterals)) {
    FUnshaped = {};
    return FUnshaped;
  }
  if (const auto found = FShapes.find(FKey); found != FShapes.end()) return found->second;
  if (FShapes.size() >= kMaxShapes) {
    FUnshaped = StatementAccess(sql);
    return FUnshaped;
  }
  return FShapes.emplace(FKey, StatementAccess(sql)).first->second;
}
