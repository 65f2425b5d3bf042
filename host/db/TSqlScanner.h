// The pieces of an SQL text as both databases read it: literals, quoted names, comments and the
// plain text between them. Every scan of a statement text goes through it, so that a quote or a
// semicolon means the same wherever it is looked at.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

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

// The statements of a script: the stretches between semicolons outside literals, quoted names
// and comments that hold more than blanks and comments, each without the blanks and comments
// around it and without its semicolon.
std::vector<std::string_view> SqlStatements(std::string_view script);
// How many statements a script holds, as SqlStatements counts them.
size_t SqlStatementCount(std::string_view script);
