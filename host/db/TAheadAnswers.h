// Answers read ahead for lookups of a table the run writes, each kept only while no write since
// its reading could have changed it.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/db/LiteralEqualities.h"
#include "host/db/TKeptRows.h"
#include "host/db/TStatementAccess.h"
#include "platform/TDataSet.h"

// Invariant: a held answer is what its select returned when it was read, and every write to its
// table since then was an insert of a row that the select cannot return: a row whose value
// differs from the select's literal in a column where equality means the same bytes (trailing
// blanks aside). So the answer is still the database's.
class TAheadAnswers {
 public:
  // The oldest answers go first beyond this many.
  static constexpr size_t kMaxAnswers = 4096;

  // Whether the columns of `table` where equality means the same bytes are known yet.
  bool KnowsColumns(const std::string& table) const { return FByteEqual.contains(table); }
  void SetColumns(const std::string& table, std::unordered_set<std::string> byteEqual) {
    FByteEqual[table] = std::move(byteEqual);
  }
  // Holds `rows` as the answer to `sql`, which selects `select`'s terms of its table.
  void Hold(const std::string& sql, const TLiteralEqualities& select,
            std::shared_ptr<const TKeptRows> rows);
  bool Holds(const std::string& sql) const { return FAnswers.contains(sql); }
  // The held answer, or null.
  std::unique_ptr<TDataSet> Find(const std::string& sql) const;
  // Before the statement runs: the answers it could change go.
  void BeforeStatement(std::string_view sql, const TStatementAccess& access);
  void Clear();
  size_t Answers() const { return FAnswers.size(); }

 private:
  // The answers of one table whose byte-equal terms are the same columns, by those terms'
  // values: an insert can change only those whose values are all the insert's own.
  struct TGroup {
    std::string Table;
    std::vector<std::string> Columns;
    std::unordered_map<std::string, std::vector<std::string>> ByValues;
  };
  struct TAnswer {
    std::shared_ptr<const TKeptRows> Rows;
    std::string Table;
    std::string Group;  // key of FGroups
    std::string Values;
  };
  void Drop(const std::string& sql);
  void DropTable(const std::string& table);
  // The shape of the insert whose skeleton FSkeleton holds, read once per skeleton; null when
  // the text is not a plain insert of literals.
  const TInsertedShape* InsertedShape();

  std::unordered_map<std::string, TAnswer> FAnswers;
  std::deque<std::string> FOrder;  // oldest first; may name answers dropped since
  // Table + columns -> group.
  std::map<std::string, TGroup> FGroups;
  std::unordered_map<std::string, std::unordered_set<std::string>> FByteEqual;
  // Skeleton -> its shape; beyond kMaxShapes skeletons a text is read each time.
  static constexpr size_t kMaxShapes = 256;
  std::unordered_map<std::string, std::optional<TInsertedShape>> FInsertShapes;
  std::optional<TInsertedShape> FUnkept;
  // The last insert lifted, kept so that the next one allocates nothing.
  std::string FSkeleton;
  std::vector<std::string_view> FLiterals;
};
