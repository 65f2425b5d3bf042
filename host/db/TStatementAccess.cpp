// Reading a statement's text closely enough to know which tables it may touch.
#include "host/db/TStatementAccess.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

#include "host/db/TSqlScanner.h"
#include "platform/BlankText.h"
#include "platform/TextCase.h"

namespace {

// Punctuation and operators that read nothing by themselves.
bool IsOperator(char c) {
  return std::string_view("(),.=<>!+-*/%|&").find(c) != std::string_view::npos;
}

// Names that write, lock, read the clock or a sequence, or pick another statement form: a
// select holding one is never taken as a plain read.
constexpr std::string_view kRefusedNames[]{
    "into",
    "for",
    "update",
    "delete",
    "insert",
    "replace",
    "lock",
    "share",
    "nowait",
    "returning",
    "pragma",
    "current_date",
    "current_time",
    "current_timestamp",
    "localtime",
    "localtimestamp",
    "current_user",
    "session_user",
    "user",
    "nextval",
    "setval",
    "currval",
    "lastval",
    "random",
    "now",
    "changes",
    "last_insert_rowid",
    "sqlite_master",
    "sqlite_schema",
    "sqlite_temp_master",
};

// Names that may stand before an opening parenthesis without being a call of a volatile
// function: keywords, and functions whose result depends on their arguments alone.
constexpr std::string_view kParenthesisNames[]{
    "and",   "or",       "not",       "in",     "on",    "where",    "exists", "select",
    "from",  "join",     "using",     "as",     "count", "sum",      "min",    "max",
    "avg",   "coalesce", "ifnull",    "nullif", "upper", "lower",    "trim",   "ltrim",
    "rtrim", "substr",   "substring", "length", "abs",   "round",    "cast",   "when",
    "then",  "else",     "case",      "union",  "all",   "distinct", "having", "by",
};

// `names` are in lower case; `name` may be in any.
template <size_t N>
bool IsOneOf(std::string_view name, const std::string_view (&names)[N]) {
  for (std::string_view candidate : names)
    if (SameText(candidate, name)) return true;
  return false;
}

// Points into the statement's text, which outlives it: a statement is read for every run of
// it, so the tokens cost no allocation.
struct TToken {
  enum TType { Name, Literal, Other } Type = Other;
  std::string_view Text;
};

// The tokens of the plain text sql[at, end); false when it holds
// what we do not read with certainty.
template <typename TAdd>
bool TextTokens(std::string_view sql, size_t at, size_t end, bool& ended, TAdd add) {
  while (at < end) {
    const char c = sql[at];
    if (ended) {
      // Only trailing semicolons: a second statement could do anything.
      if (c != ';' && !IsWhiteSpace(c)) return false;
      ++at;
    } else if (IsWhiteSpace(c)) {
      ++at;
    } else if (IsSqlNameStart(c)) {
      const size_t start = at;
      while (at < end && IsSqlNameCharacter(sql[at])) ++at;
      add(TToken::Name, sql.substr(start, at - start));
    } else if (c >= '0' && c <= '9') {
      const size_t start = at;
      while (at < end && (IsSqlNameCharacter(sql[at]) || sql[at] == '.')) ++at;
      add(TToken::Other, sql.substr(start, at - start));
    } else if (c == ';') {
      ended = true;
      ++at;
    } else if (IsOperator(c)) {
      add(TToken::Other, sql.substr(at, 1));
      ++at;
    } else {
      // Parameters, non-ASCII text outside literals: not ours to guess.
      return false;
    }
  }
  return true;
}

// The statement's first `kept` tokens; nothing when the text holds, anywhere, what we do not
// read with certainty.
std::optional<std::vector<TToken>> Tokens(std::string_view sql, size_t kept = SIZE_MAX) {
  std::vector<TToken> tokens;
  const auto add = [&](TToken::TType type, std::string_view text) {
    if (tokens.size() < kept) tokens.push_back({type, text});
  };
  bool ended = false;  // past a semicolon
  TSqlScanner scanner(sql);
  for (TSqlScanner::TPiece piece; scanner.Next(piece);) {
    switch (piece.Kind) {
      case TSqlScanner::TKind::Text:
        if (!TextTokens(sql, piece.Begin, piece.End, ended, add)) return std::nullopt;
        break;
      case TSqlScanner::TKind::Literal:
        if (!piece.Closed || ended) return std::nullopt;
        add(TToken::Literal, sql.substr(piece.Begin, piece.End - piece.Begin));
        break;
      // Comments could hide a statement from us but not from the database; quoted names are
      // not ours to guess.
      case TSqlScanner::TKind::QuotedName:
      case TSqlScanner::TKind::Comment:
        return std::nullopt;
    }
  }
  return tokens;
}

TStatementAccess ReadAccess(const std::vector<TToken>& tokens) {
  TStatementAccess access;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TToken& token = tokens[i];
    if (token.Type != TToken::Name) continue;
    if (IsOneOf(token.Text, kRefusedNames)) return {};
    const bool call = i + 1 < tokens.size() && tokens[i + 1].Text == "(";
    if (call && !IsOneOf(token.Text, kParenthesisNames)) return {};
    std::string name = LowerText(token.Text);
    if (std::find(access.Names.begin(), access.Names.end(), name) == access.Names.end())
      access.Names.push_back(std::move(name));
  }
  access.Kind = TStatementAccess::Read;
  return access;
}

// What may follow the written table in the forms we are sure of; anything else there (a
// schema's dot, "only", "or replace", an alias) is a form we do not read.
bool FollowsTable(std::string_view verb, const std::vector<TToken>& tokens, size_t next) {
  if (SameText(verb, "update")) return next < tokens.size() && SameText(tokens[next].Text, "set");
  if (SameText(verb, "insert")) {
    if (next >= tokens.size()) return false;
    const std::string_view text = tokens[next].Text;
    return text == "(" || SameText(text, "values") || SameText(text, "select");
  }
  if (next >= tokens.size()) return true;  // a delete of every row
  return SameText(tokens[next].Text, "where") || SameText(tokens[next].Text, "returning");
}

// "delete [from] T [where ...]", "insert into T (...|values|select ...)", "update T set ...":
// T, a plain name.
TStatementAccess WriteAccess(const std::vector<TToken>& tokens) {
  const std::string_view verb = tokens.front().Text;
  size_t at = 1;
  if (SameText(verb, "delete") && at < tokens.size() && SameText(tokens[at].Text, "from")) ++at;
  if (SameText(verb, "insert")) {
    if (at >= tokens.size() || !SameText(tokens[at].Text, "into")) return {};
    ++at;
  }
  if (at >= tokens.size() || tokens[at].Type != TToken::Name) return {};
  if (!FollowsTable(verb, tokens, at + 1)) return {};
  const std::string_view table = tokens[at].Text;
  TStatementAccess access;
  access.Kind = TStatementAccess::Write;
  access.Written = LowerText(table);
  return access;
}

}  // namespace

TStatementAccess StatementAccess(std::string_view sql) {
  size_t at = 0;
  while (at < sql.size() && IsWhiteSpace(sql[at])) ++at;
  size_t end = at;
  while (end < sql.size() && IsSqlNameCharacter(sql[end])) ++end;
  const std::string_view verb = sql.substr(at, end - at);
  if (SameText(verb, "select")) {
    const std::optional<std::vector<TToken>> tokens = Tokens(sql);
    return tokens ? ReadAccess(*tokens) : TStatementAccess{};
  }
  if (SameText(verb, "delete") || SameText(verb, "insert") || SameText(verb, "update")) {
    // A write's table stands among its first four tokens; the rest is only checked.
    const std::optional<std::vector<TToken>> tokens = Tokens(sql, 4);
    return tokens ? WriteAccess(*tokens) : TStatementAccess{};
  }
  return {};
}
