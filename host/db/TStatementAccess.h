// What a statement reads or writes, as far as its text shows it for certain.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TStatementAccess {
  enum TKind {
    // One plain select: it writes nothing and reads nothing outside Names.
    Read,
    // A delete, insert or update of the one table Written.
    Write,
    // Anything else, or a text we cannot be sure of: it may read or write any table.
    Unknown,
  };
  TKind Kind = Unknown;
  // A Read's every name outside literals, lower case: its tables are among them.
  std::vector<std::string> Names;
  // A Write's table, lower case.
  std::string Written;
};

// Sure of a select only when it is one statement of names, literals, numbers and operators,
// calls only functions that give the same result for the same rows, and holds no comment,
// quoted name, clock, sequence or lock.
TStatementAccess StatementAccess(std::string_view sql);
