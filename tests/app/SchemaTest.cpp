// Every backend's schema script holds the same tables, columns and indexes, so that no backend
// lacks what a change gave the others.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "app/schema/Schema.h"
#include "host/db/TSqlScanner.h"

namespace {

std::string Lower(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Per statement, its table or index and the names it lists in order: "table JSKKCA: KCA001 ...",
// "index ix_...: JSKKCA KCA001 ..."; types and options left out, since those differ by design.
std::vector<std::string> Shape(TDatabaseKind kind) {
  std::vector<std::string> shape;
  const std::string script = SchemaFor(kind);
  for (std::string_view statement : SqlStatements(script)) {
    const std::string lower = Lower(statement);
    const size_t open = statement.find('(');
    if (open == std::string_view::npos) {
      shape.push_back("other: " + std::string(statement));
      continue;
    }
    std::string line;
    // The words before the parenthesis name what is made ("create table if not exists JSKKCA").
    std::string head(statement.substr(0, open));
    while (!head.empty() && std::isspace(static_cast<unsigned char>(head.back()))) head.pop_back();
    line = lower.starts_with("create index") ? "index " : "table ";
    line += head.substr(head.find_last_of(' ', head.find(" on ") - 1) + 1) + ":";
    // The first word of each item of the outer list: a column name. A type's own parentheses
    // (varchar(255)) belong to its item.
    int depth = 0;
    bool wordDue = true;
    for (size_t at = open + 1; at < statement.size() && depth >= 0; ++at) {
      const char c = statement[at];
      if (c == '(') ++depth;
      if (c == ')') --depth;
      if (depth == 0 && c == ',') wordDue = true;
      if (!wordDue || depth != 0 || !(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
        continue;
      size_t after = at;
      while (
          after < statement.size() &&
          (std::isalnum(static_cast<unsigned char>(statement[after])) || statement[after] == '_'))
        ++after;
      // MariaDB's stand-in for the row address the other engines have of their own.
      if (statement.substr(at, after - at) == "varnex_row") {
        at = after - 1;
        wordDue = false;
        continue;
      }
      line += " " + std::string(statement.substr(at, after - at));
      at = after - 1;
      wordDue = false;
    }
    shape.push_back(line);
  }
  return shape;
}

TEST(SchemaTest, EveryBackendHasTheSameTablesColumnsAndIndexes) {
  const std::vector<std::string> sqlite = Shape(TDatabaseKind::Sqlite);
  ASSERT_EQ(SuiteTables(TDatabaseKind::Sqlite).size(), 15u);
  for (const TDatabaseKind kind : {TDatabaseKind::Postgresql, TDatabaseKind::Mariadb}) {
    SCOPED_TRACE(std::string(KindName(kind)));
    EXPECT_EQ(Shape(kind), sqlite);
    EXPECT_EQ(SuiteTables(kind), SuiteTables(TDatabaseKind::Sqlite));
  }
}

}  // namespace
