// Reading statements' access once per shape.
#include "host/db/TStatementShapes.h"

#include "host/db/TSqlScanner.h"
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

// The text with each literal as the empty literal ''. Plain text never holds a quote and two
// literals never touch (the scanner would read one with a doubled quote), so two texts share a
// key exactly when their pieces are the same but for the literals' values. False for a text
// with a comment, a quoted name or an open literal: StatementAccess is never sure of those.
bool ShapeKey(std::string_view sql, std::string& key) {
  key.clear();
  TSqlScanner scanner(sql);
  for (TSqlScanner::TPiece piece; scanner.Next(piece);) {
    if (piece.Kind == TSqlScanner::TKind::Text) {
      key.append(sql.substr(piece.Begin, piece.End - piece.Begin));
    } else if (piece.Kind == TSqlScanner::TKind::Literal && piece.Closed) {
      key += "''";
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

const TStatementAccess& TStatementShapes::Access(std::string_view sql) {
  if (!MayBeSure(sql) || !ShapeKey(sql, FKey)) {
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
