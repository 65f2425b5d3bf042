// A statement with its single-quoted literals lifted out, so texts that differ only in their
// values share one compiled statement.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TLiftedStatement {
  // The text with every literal replaced by `?`; everything else kept exactly.
  std::string Skeleton;
  // The literals' values in order, quotes undoubled ('a''b' gives a'b).
  std::vector<std::string> Literals;
};

// Literals inside comments (-- and /* */) and inside "quoted identifiers" are not lifted.
// A literal left open at the end of the text is not lifted either: the database reports it.
TLiftedStatement LiftLiterals(std::string_view sql);

// The same lifting into storage the caller keeps for the next statement. Each literal is given
// as it stands between its quotes, a doubled quote still doubled, pointing into `sql`. True when
// the text is only plain text and closed literals: no comment, quoted name or open literal.
// The last text's reading is kept on each thread: the PostgreSQL pool reads a select's skeleton
// to choose its connection and that connection lifts it again, and only the first reads it.
bool LiftLiterals(std::string_view sql, std::string& skeleton,
                  std::vector<std::string_view>& literals);

// The value a literal's inner text stands for: each doubled quote read as one.
std::string Unquoted(std::string_view inner);
