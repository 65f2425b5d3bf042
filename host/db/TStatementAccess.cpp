// Reading a statement's text closely enough to know which tables it may touch.
#include "host/db/TStatementAccess.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "platform/TextCase.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#';
}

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

template <size_t N>
bool IsOneOf(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

struct TToken {
  enum TType { Name, Literal, Other } Type = Other;
  std::string Text;  // lower case for names
};

// The statement's tokens; nothing when the text holds what we do not read with certainty.
std::optional<std::vector<TToken>> Tokens(std::string_view sql) {
  std::vector<TToken> tokens;
  size_t at = 0;
  while (at < sql.size()) {
    const char c = sql[at];
    if (IsBlank(c)) {
      ++at;
    } else if (c == '\'') {
      size_t end = at + 1;
      for (;; ++end) {
        if (end >= sql.size()) return std::nullopt;  // left open
        if (sql[end] == '\'') {
          if (end + 1 < sql.size() && sql[end + 1] == '\'') {
            ++end;
            continue;
          }
          break;
        }
      }
      tokens.push_back({TToken::Literal, {}});
      at = end + 1;
    } else if (IsNameStart(c)) {
      size_t end = at;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      tokens.push_back({TToken::Name, LowerText(sql.substr(at, end - at))});
      at = end;
    } else if (c >= '0' && c <= '9') {
      while (at < sql.size() && (IsNameChar(sql[at]) || sql[at] == '.')) ++at;
      tokens.push_back({TToken::Other, "0"});
    } else if (c == ';') {
      // Only trailing semicolons: a second statement could do anything.
      for (size_t rest = at; rest < sql.size(); ++rest)
        if (sql[rest] != ';' && !IsBlank(sql[rest])) return std::nullopt;
      break;
    } else if (IsOperator(c)) {
      // Comments could hide a statement from us but not from the database.
      if ((c == '-' || c == '/') && at + 1 < sql.size() &&
          (sql[at + 1] == '-' || sql[at + 1] == '*'))
        return std::nullopt;
      tokens.push_back({TToken::Other, std::string(1, c)});
      ++at;
    } else {
      // Quoted names, parameters, non-ASCII text outside literals: not ours to guess.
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
    if (std::find(access.Names.begin(), access.Names.end(), token.Text) == access.Names.end())
      access.Names.push_back(token.Text);
  }
  access.Kind = TStatementAccess::Read;
  return access;
}

// "delete [from] T ...", "insert into T ...", "update T set ...": T, a plain name.
TStatementAccess WriteAccess(const std::vector<TToken>& tokens) {
  const std::string& verb = tokens.front().Text;
  size_t at = 1;
  if (verb == "delete" && at < tokens.size() && tokens[at].Text == "from") ++at;
  if (verb == "insert") {
    if (at >= tokens.size() || tokens[at].Text != "into") return {};
    ++at;
  }
  if (at >= tokens.size() || tokens[at].Type != TToken::Name) return {};
  // A schema-qualified name or a name that is a keyword: not a form we are sure of.
  if (at + 1 < tokens.size() && tokens[at + 1].Text == ".") return {};
  if (tokens[at].Text == "from" || tokens[at].Text == "into" || tokens[at].Text == "set") return {};
  TStatementAccess access;
  access.Kind = TStatementAccess::Write;
  access.Written = tokens[at].Text;
  return access;
}

}  // namespace

TStatementAccess StatementAccess(std::string_view sql) {
  const std::optional<std::vector<TToken>> tokens = Tokens(sql);
  if (!tokens || tokens->empty() || tokens->front().Type != TToken::Name) return {};
  const std::string& verb = tokens->front().Text;
  if (verb == "select") return ReadAccess(*tokens);
  if (verb == "delete" || verb == "insert" || verb == "update") return WriteAccess(*tokens);
  return {};
}
