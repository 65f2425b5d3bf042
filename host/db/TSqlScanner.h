// The pieces of an SQL text as both databases read it: literals, quoted names, comments and the
// plain text between them, and inside the plain text names and blanks. Every scan of a statement
// text goes through it, so that a quote, a semicolon, a name or a blank means the same wherever
// it is looked at.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/BlankText.h"

class TSqlScanner {
 public:
  enum class TKind {
    Text,        // anything else, up to the next literal, quoted name or comment
    Literal,     // 'it''s': a doubled quote stays inside
    QuotedName,  // "a ""b""": likewise
    Comment,     // -- up to the line end (not included), or /* */ (not nested)
  };
  struct TPiece {
    TKind Kind = TKind::Text;
    size_t Begin = 0;  // offsets into the text; End is just past the piece
    size_t End = 0;
    bool Closed = true;  // false for a literal, name or block comment left open: it runs to the end
  };

  explicit TSqlScanner(std::string_view sql) : FSql(sql) {}

  // The next piece; false once the text is used up.
  bool Next(TPiece& piece);

 private:
  std::string_view FSql;
  size_t FAt = 0;
};

// Index of the first character from `at` on that may open a literal, a quoted name or a
// comment (a quote, '-' or '/'), or the size when none does.
size_t SqlNextOpening(std::string_view sql, size_t at);

// A character of an unquoted name, as both databases read one: an ASCII letter, a digit, '_',
// '$' or any byte of a UTF-8 sequence (0x80 and up: a name of other scripts stays whole, and no
// sequence needs decoding to tell). '#' is none: neither database takes it in an unquoted name.
// The blanks between names are IsWhiteSpace's (platform/BlankText.h), as both databases read
// them whatever the locale.
inline bool IsSqlNameCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' ||
         c == '$' || u >= 0x80;
}

// A character that may begin an unquoted name: a name character other than a digit or '$'.
inline bool IsSqlNameStart(char c) {
  return IsSqlNameCharacter(c) && !(c >= '0' && c <= '9') && c != '$';
}

// Index of the first character from `at` on that is no blank.
inline size_t SkipSqlBlanks(std::string_view sql, size_t at) {
  while (at < sql.size() && IsWhiteSpace(sql[at])) ++at;
  return at;
}
// The unquoted name that starts at `at` (empty when none does); `at` is left just past it.
inline std::string_view SqlNameAt(std::string_view sql, size_t& at) {
  const size_t start = at;
  while (at < sql.size() && IsSqlNameCharacter(sql[at])) ++at;
  return sql.substr(start, at - start);
}
// Whether the text is plain text only: no literal, quoted name or comment.
bool IsPlainSqlText(std::string_view sql);

// The statements of a script: the stretches between semicolons outside literals, quoted names
// and comments that hold more than blanks and comments, each without the blanks and comments
// around it and without its semicolon.
std::vector<std::string_view> SqlStatements(std::string_view script);
// How many statements a script holds, as SqlStatements counts them.
size_t SqlStatementCount(std::string_view script);
// SqlStatementCount(script) <= 1, reading no further than a second statement's start.
bool IsOneSqlStatement(std::string_view script);

// The shape of a statement as the backends tell statements apart: the word that starts at or
// after `at`, past blanks, comments and opening parentheses, in lower case; name characters
// make a word, so it is empty when anything else comes first. `at` is left just
// past the word (or where the other thing begins).
std::string SqlWordAt(std::string_view sql, size_t& at);
// SqlWordAt from the start: "select", "insert", "begin", ...
std::string SqlFirstWord(std::string_view sql);
// `sql` without the blanks and semicolons at its end.
std::string_view WithoutTrailingSemicolons(std::string_view sql);
