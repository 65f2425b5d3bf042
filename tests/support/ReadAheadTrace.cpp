// What a traced run read ahead, in the key-set spellings of both servers.
#include "tests/support/ReadAheadTrace.h"

#include <algorithm>
#include <string_view>

namespace {

// Each literal of `sql` with its quotes, doubled quotes inside kept as written.
std::vector<std::string> Literals(const std::string& sql) {
  std::vector<std::string> literals;
  for (size_t at = sql.find('\''); at != std::string::npos;) {
    size_t end = at + 1;
    // A doubled quote is stepped over as a pair, so 'it''s' stays one literal. An unclosed literal
    // runs to the end of the text, and the search after it finds nothing.
    while (end < sql.size() && (sql[end] != '\'' || sql.compare(end, 2, "''") == 0))
      end += sql[end] == '\'' ? 2 : 1;
    literals.push_back(sql.substr(at, end + 1 - at));
    at = sql.find('\'', end + 1);
  }
  return literals;
}

bool InPostgresKeySet(const std::string& lookup, const std::vector<std::string>& literals,
                      const std::string& line) {
  // The lookup up to its first quote must stand in the line with the key in place of the value:
  // "select A from T where B = '7'" needs "select A from T where B = k.key0::".
  if (line.find(lookup.substr(0, lookup.find('\'')) + "k.key0::") == std::string::npos)
    return false;
  return std::all_of(literals.begin(), literals.end(), [&](const std::string& literal) {
    return line.find('"' + literal.substr(1, literal.size() - 2) + '"') != std::string::npos;
  });
}

bool InMariadbKeySet(const std::string& lookup, const std::vector<std::string>& literals,
                     const std::string& line) {
  const size_t from = lookup.find(" from ");
  const size_t quote = lookup.find('\'');
  // A quote before " from " means a literal in the select list, which the two cuts below cannot
  // handle.
  if (!lookup.starts_with("select ") || from == std::string::npos || quote < from) return false;
  const std::string selected = lookup.substr(7, from - 7);
  // For "select A from T where B = '7'" the cuts are "A" and "T where B = ", so the line must
  // contain ") k, T where B = elt(k.varnex_set, ".
  const std::string condition = lookup.substr(from + 6, quote - from - 6);
  if (!line.starts_with("select k.varnex_set, " + selected + ", ") ||
      line.find(") k, " + condition + "elt(k.varnex_set, ") == std::string::npos)
    return false;
  return std::all_of(literals.begin(), literals.end(), [&](const std::string& literal) {
    return line.find(", " + literal) != std::string::npos;
  });
}

}  // namespace

bool ReadAheadBy(const std::string& lookup, const std::vector<std::string>& readAhead) {
  const std::vector<std::string> literals = Literals(lookup);
  // One line must match alone; values spread over several lines do not add up.
  return std::any_of(readAhead.begin(), readAhead.end(), [&](const std::string& line) {
    return line == lookup || InPostgresKeySet(lookup, literals, line) ||
           InMariadbKeySet(lookup, literals, line);
  });
}
