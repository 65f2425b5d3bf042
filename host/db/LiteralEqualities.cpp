// Reading the literal equalities of a lookup's and an insert's text, on their lifted skeleton.
#include "host/db/LiteralEqualities.h"

#include <algorithm>
#include <cctype>

#include "host/db/TLiftedStatement.h"
#include "host/db/TSqlScanner.h"
#include "platform/TextCase.h"

namespace {

struct TToken {
  enum TKind { Word, Mark, Other } Kind = Other;
  std::string Text;  // a word in lower case; a mark "?"; else the character
};

// The skeleton's tokens; nullopt when it holds a quoted name, a comment or a literal left open
// (whatever the scanner would have to read with care).
std::optional<std::vector<TToken>> Tokens(std::string_view skeleton) {
  std::vector<TToken> tokens;
  for (size_t i = 0; i < skeleton.size();) {
    const char c = skeleton[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
    } else if (IsSqlNameCharacter(c)) {
      const size_t start = i;
      while (i < skeleton.size() && IsSqlNameCharacter(skeleton[i])) ++i;
      tokens.push_back({TToken::Word, LowerText(skeleton.substr(start, i - start))});
    } else if (c == '?') {
      tokens.push_back({TToken::Mark, "?"});
      ++i;
    } else if (c == '"' || c == '\'' || c == '`' || c == '[' || c == ';' ||
               (c == '-' && i + 1 < skeleton.size() && skeleton[i + 1] == '-') ||
               (c == '/' && i + 1 < skeleton.size() && skeleton[i + 1] == '*')) {
      return std::nullopt;
    } else {
      tokens.push_back({TToken::Other, std::string(1, c)});
      ++i;
    }
  }
  return tokens;
}

bool IsWord(const std::vector<TToken>& tokens, size_t at, std::string_view word) {
  return at < tokens.size() && tokens[at].Kind == TToken::Word && tokens[at].Text == word;
}

bool IsOther(const std::vector<TToken>& tokens, size_t at, char c) {
  return at < tokens.size() && tokens[at].Kind == TToken::Other && tokens[at].Text[0] == c;
}

// A name that cannot be a keyword of a term's place.
bool IsName(const std::vector<TToken>& tokens, size_t at) {
  static constexpr std::string_view kKeywords[] = {"and", "or",   "not",     "null",   "is",
                                                   "in",  "like", "between", "select", "exists"};
  if (at >= tokens.size() || tokens[at].Kind != TToken::Word) return false;
  const std::string& text = tokens[at].Text;
  if (std::isdigit(static_cast<unsigned char>(text[0])) != 0) return false;
  return std::none_of(std::begin(kKeywords), std::end(kKeywords),
                      [&](std::string_view keyword) { return text == keyword; });
}

// The skeleton's tokens when each of its marks is one of the `literals` lifted, so that the n-th
// mark is the n-th literal.
std::optional<std::vector<TToken>> MarkedTokens(std::string_view skeleton, size_t literals) {
  std::optional<std::vector<TToken>> tokens = Tokens(skeleton);
  if (!tokens) return std::nullopt;
  const auto marks =
      static_cast<size_t>(std::count_if(tokens->begin(), tokens->end(), [](const TToken& token) {
        return token.Kind == TToken::Mark;
      }));
  if (marks != literals) return std::nullopt;
  return tokens;
}

// The equalities `sql` shows when its skeleton reads as `shapeOf` reads it.
std::optional<TLiteralEqualities> EqualitiesByShape(
    std::string_view sql, std::optional<TLiteralShape> (*shapeOf)(std::string_view, size_t)) {
  std::string skeleton;
  std::vector<std::string_view> literals;
  LiftLiterals(sql, skeleton, literals);
  const std::optional<TLiteralShape> shape = shapeOf(skeleton, literals.size());
  if (!shape) return std::nullopt;
  return EqualitiesOf(*shape, literals);
}

}  // namespace

std::optional<TLiteralShape> SelectedShapeOf(std::string_view skeleton, size_t literals) {
  const std::optional<std::vector<TToken>> tokens = MarkedTokens(skeleton, literals);
  if (!tokens) return std::nullopt;
  const std::vector<TToken>& t = *tokens;
  if (!IsWord(t, 0, "select")) return std::nullopt;
  size_t at = 1;
  int mark = 0;
  // The selected columns: names, commas and stars only, so nothing there reads another table.
  for (; at < t.size() && !IsWord(t, at, "from"); ++at) {
    if (!(IsName(t, at) || IsOther(t, at, ',') || IsOther(t, at, '*') || IsOther(t, at, '.')))
      return std::nullopt;
  }
  if (!IsWord(t, at, "from") || !IsName(t, at + 1) || !IsWord(t, at + 2, "where"))
    return std::nullopt;
  TLiteralShape result;
  result.Table = t[at + 1].Text;
  at += 3;
  // Parentheses around terms joined by "and" alone change nothing of what the terms select.
  for (;;) {
    while (IsOther(t, at, '(')) ++at;
    if (!IsName(t, at) || !IsOther(t, at + 1, '=') || at + 2 >= t.size() ||
        t[at + 2].Kind != TToken::Mark)
      return std::nullopt;
    result.Terms.push_back({t[at].Text, mark++});
    at += 3;
    while (IsOther(t, at, ')')) ++at;
    if (at == t.size()) break;
    if (!IsWord(t, at, "and")) return std::nullopt;
    ++at;
  }
  return result;
}

TLiteralEqualities EqualitiesOf(const TLiteralShape& shape,
                                const std::vector<std::string_view>& literals) {
  TLiteralEqualities result;
  result.Table = shape.Table;
  for (const TLiteralShape::TTerm& term : shape.Terms) {
    if (term.Literal < 0) {
      result.Terms.push_back({term.Column, {}, true});
    } else {
      result.Terms.push_back(
          {term.Column, Unquoted(literals[static_cast<size_t>(term.Literal)]), false});
    }
  }
  return result;
}

std::optional<TLiteralEqualities> SelectedByLiterals(std::string_view sql) {
  return EqualitiesByShape(sql, SelectedShapeOf);
}

std::optional<TLiteralShape> InsertedShapeOf(std::string_view skeleton, size_t literals) {
  const std::optional<std::vector<TToken>> tokens = MarkedTokens(skeleton, literals);
  if (!tokens) return std::nullopt;
  const std::vector<TToken>& t = *tokens;
  if (!IsWord(t, 0, "insert") || !IsWord(t, 1, "into") || !IsName(t, 2) || !IsOther(t, 3, '('))
    return std::nullopt;
  std::vector<std::string> columns;
  size_t at = 4;
  for (;;) {
    if (!IsName(t, at)) return std::nullopt;
    columns.push_back(t[at].Text);
    if (IsOther(t, at + 1, ')')) break;
    if (!IsOther(t, at + 1, ',')) return std::nullopt;
    at += 2;
  }
  at += 2;
  if (!IsWord(t, at, "values") || !IsOther(t, at + 1, '(')) return std::nullopt;
  at += 2;
  TLiteralShape result;
  result.Table = t[2].Text;
  int mark = 0;
  for (size_t column = 0;; ++column) {
    if (column >= columns.size() || at >= t.size()) return std::nullopt;
    if (t[at].Kind == TToken::Mark) {
      result.Terms.push_back({columns[column], mark++});
    } else if (IsWord(t, at, "null")) {
      result.Terms.push_back({columns[column], -1});
    } else if (t[at].Kind != TToken::Word ||
               std::isdigit(static_cast<unsigned char>(t[at].Text[0])) == 0) {
      return std::nullopt;
    }
    ++at;
    if (IsOther(t, at, ')')) {
      if (column + 1 != columns.size() || at + 1 != t.size()) return std::nullopt;
      return result;
    }
    if (!IsOther(t, at, ',')) return std::nullopt;
    ++at;
  }
}

std::optional<TLiteralEqualities> InsertedLiterals(std::string_view sql) {
  return EqualitiesByShape(sql, InsertedShapeOf);
}
