// Scanning SQL texts piece by piece.
#include "host/db/TSqlScanner.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/BlankText.h"
#include "platform/TextCase.h"

namespace {

constexpr size_t kNone = std::string_view::npos;

bool MayOpenConstruct(char c) {
  return c == '\'' || c == '"' || c == '-' || c == '/';
}

// Index just past the construct that `quote` opens at `at` (a doubled quote stays inside), or
// npos when it is not closed.
size_t SkipQuoted(std::string_view sql, size_t at, char quote) {
  for (size_t i = sql.find(quote, at + 1); i != kNone; i = sql.find(quote, i + 2)) {
    if (i + 1 == sql.size() || sql[i + 1] != quote) return i + 1;
  }
  return kNone;
}

bool OpensComment(std::string_view sql, size_t at) {
  return at + 1 < sql.size() &&
         ((sql[at] == '-' && sql[at + 1] == '-') || (sql[at] == '/' && sql[at + 1] == '*'));
}

bool OpensConstruct(std::string_view sql, size_t at) {
  return sql[at] == '\'' || sql[at] == '"' || OpensComment(sql, at);
}

}  // namespace

// Eight characters at a time: statements are mostly names and values, and every statement is
// scanned.
size_t SqlNextOpening(std::string_view sql, size_t at) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  const auto holds = [](uint64_t word, char c) {
    const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
    return (x - kOnes) & ~x & kHighs;  // non-zero when a byte of `word` is `c`
  };
  for (uint64_t word; at + sizeof word <= sql.size(); at += sizeof word) {
    std::memcpy(&word, sql.data() + at, sizeof word);
    if ((holds(word, '\'') | holds(word, '"') | holds(word, '-') | holds(word, '/')) != 0) break;
  }
  while (at < sql.size() && !MayOpenConstruct(sql[at])) ++at;
  return at;
}

bool TSqlScanner::Next(TPiece& piece) {
  if (FAt >= FSql.size()) return false;
  piece = TPiece{};
  piece.Begin = FAt;
  const char c = FSql[FAt];
  size_t end = kNone;
  if (!OpensConstruct(FSql, FAt)) {
    piece.Kind = TKind::Text;
    size_t at = FAt + 1;
    while ((at = SqlNextOpening(FSql, at)) < FSql.size() && !OpensConstruct(FSql, at)) ++at;
    end = at;
  } else if (c == '\'' || c == '"') {
    piece.Kind = c == '\'' ? TKind::Literal : TKind::QuotedName;
    end = SkipQuoted(FSql, FAt, c);
  } else if (c == '-') {
    piece.Kind = TKind::Comment;
    end = FSql.find('\n', FAt);
    if (end == kNone) end = FSql.size();  // a comment on the last line ends with the text
  } else {
    piece.Kind = TKind::Comment;
    end = FSql.find("*/", FAt + 2);
    if (end != kNone) end += 2;
  }
  if (end == kNone) {
    piece.Closed = false;
    end = FSql.size();
  }
  piece.End = FAt = end;
  return true;
}

namespace {

// Calls `found` with each statement of SqlStatements until it returns false.
template <typename TFound>
void ForEachStatement(std::string_view script, TFound found) {
  size_t begin = kNone;  // the current statement's first and one past its last character
  size_t end = 0;
  const auto close = [&] {
    const bool more = begin == kNone || found(script.substr(begin, end - begin));
    begin = kNone;
    return more;
  };
  const auto hold = [&](size_t from, size_t to) {
    if (begin == kNone) begin = from;
    end = to;
  };
  TSqlScanner scanner(script);
  for (TSqlScanner::TPiece piece; scanner.Next(piece);) {
    if (piece.Kind == TSqlScanner::TKind::Comment) continue;
    if (piece.Kind != TSqlScanner::TKind::Text) {
      hold(piece.Begin, piece.End);
      continue;
    }
    for (size_t i = piece.Begin; i < piece.End; ++i) {
      const char c = script[i];
      if (c == ';') {
        if (!close()) return;
      } else if (!IsWhiteSpace(c)) {
        hold(i, i + 1);
      }
    }
  }
  close();
}

}  // namespace

bool IsPlainSqlText(std::string_view sql) {
  TSqlScanner scanner(sql);
  TSqlScanner::TPiece piece;
  return !scanner.Next(piece) ||
         (piece.Kind == TSqlScanner::TKind::Text && piece.End == sql.size());
}

std::vector<std::string_view> SqlStatements(std::string_view script) {
  std::vector<std::string_view> statements;
  ForEachStatement(script, [&](std::string_view statement) {
    statements.push_back(statement);
    return true;
  });
  return statements;
}

size_t SqlStatementCount(std::string_view script) {
  size_t count = 0;
  ForEachStatement(script, [&](std::string_view) {
    ++count;
    return true;
  });
  return count;
}

bool IsOneSqlStatement(std::string_view script) {
  size_t count = 0;
  ForEachStatement(script, [&](std::string_view) { return ++count <= 1; });
  return count <= 1;
}

std::string SqlWordAt(std::string_view sql, size_t& at) {
  // Most texts start with their word: blanks and parentheses, then letters. Anything else
  // (a comment, a quote) is read piece by piece below.
  size_t start = at;
  while (start < sql.size() && (IsWhiteSpace(sql[start]) || sql[start] == '(')) ++start;
  if (start < sql.size() && IsSqlNameCharacter(sql[start])) {
    std::string word;
    while (start < sql.size() && IsSqlNameCharacter(sql[start])) word += AsciiLower(sql[start++]);
    at = start;
    return word;
  }
  TSqlScanner scanner(sql.substr(at));
  const size_t offset = at;
  for (TSqlScanner::TPiece piece; scanner.Next(piece);) {
    if (piece.Kind == TSqlScanner::TKind::Comment) continue;
    size_t i = offset + piece.Begin;
    if (piece.Kind == TSqlScanner::TKind::Text) {
      const size_t end = offset + piece.End;
      while (i < end && (IsWhiteSpace(sql[i]) || sql[i] == '(')) ++i;
      if (i == end) continue;
    }
    std::string word;
    while (i < sql.size() && IsSqlNameCharacter(sql[i])) word += AsciiLower(sql[i++]);
    at = i;
    return word;
  }
  at = sql.size();
  return {};
}

std::string SqlFirstWord(std::string_view sql) {
  size_t at = 0;
  return SqlWordAt(sql, at);
}

std::string_view WithoutTrailingSemicolons(std::string_view sql) {
  while (!sql.empty() && (sql.back() == ';' || IsWhiteSpace(sql.back()))) sql.remove_suffix(1);
  return sql;
}
