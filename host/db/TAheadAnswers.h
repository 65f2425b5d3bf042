// Answers read ahead for lookups of a table the run writes, each kept only while no write since
// its reading could have changed it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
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
  bool ByteEqual(const std::string& table, const std::string& column) const {
    const auto found = FByteEqual.find(table);
    return found != FByteEqual.end() && found->second.contains(column);
  }
  void SetColumns(const std::string& table, std::unordered_set<std::string> byteEqual) {
    FByteEqual[table] = std::move(byteEqual);
  }
  // Holds `rows` as the answer to `sql`, which selects `select`'s terms of its table.
  void Hold(const std::string& sql, const TLiteralEqualities& select,
            std::shared_ptr<const TKeptRows> rows);
  bool Holds(const std::string& sql) const { return FAnswers.contains(sql); }
  // The held answer, or null (also while it is on its way).
  std::unique_ptr<TDataSet> Find(const std::string& sql) const;

  // An answer may also be read where the writes not committed yet are not seen (another
  // connection), when none of them is a row the lookup can select: each of them is an insert of
  // a row that differs from the lookup's literals in a byte-equal column, or a write to another
  // table. `writes` are those not committed yet, in order, of the group numbered `generation`;
  // `accessOf` reads what a write touches. Reading each write once per group and set of columns.
  bool UnseenByUncommitted(const TLiteralEqualities& select, uint64_t generation,
                           const std::vector<std::string>& writes,
                           const std::function<TStatementAccess(const std::string&)>& accessOf);
  // Holds a place for the answer to `sql`, on its way: writes drop it as they would the answer,
  // which Fill puts in when it comes.
  void HoldPending(const std::string& sql, const TLiteralEqualities& select) {
    Hold(sql, select, nullptr);
  }
  void Fill(const std::string& sql, std::shared_ptr<const TKeptRows> rows);
  void Forget(const std::string& sql) { Drop(sql); }
  // SelectedByLiterals(sql), its shape read once per skeleton.
  std::optional<TLiteralEqualities> SelectedBy(std::string_view sql);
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
  using TShapes = std::unordered_map<std::string, std::optional<TLiteralShape>>;
  // The shape of the insert (select) whose skeleton FSkeleton holds, read once per skeleton by
  // InsertedShapeOf (SelectedShapeOf); null when the text is not of that form.
  const TLiteralShape* InsertedShape() { return KnownShape(FInsertShapes, InsertedShapeOf); }
  const TLiteralShape* KnownShape(TShapes& shapes,
                                  std::optional<TLiteralShape> (*read)(std::string_view, size_t));
  // The key of `select`'s group (its table and byte-equal term columns), those columns, and
  // its values on them.
  struct TGroupOf {
    std::string Key;
    std::vector<std::string> Columns;
    std::string Values;
  };
  TGroupOf GroupOf(const TLiteralEqualities& select);
  // The values on `columns` of the insert just lifted (FLiterals), of shape `inserted`: false
  // when it gives one of them no literal (a default value); `null` when it gives one NULL,
  // which equals nothing.
  bool InsertedValues(const TLiteralShape& inserted, const std::vector<std::string>& columns,
                      std::string& values, bool& null) const;

  std::unordered_map<std::string, TAnswer> FAnswers;
  std::deque<std::string> FOrder;  // oldest first; may name answers dropped since
  // Table + columns -> group.
  std::map<std::string, TGroup> FGroups;
  std::unordered_map<std::string, std::unordered_set<std::string>> FByteEqual;
  // By group key: the values of the writes not committed yet, read so far in one group.
  struct TUncommittedRows {
    uint64_t Generation = 0;
    size_t Read = 0;       // writes read
    bool Unknown = false;  // one of them may be any row
    std::unordered_set<std::string> Values;
  };
  std::unordered_map<std::string, TUncommittedRows> FUncommitted;
  // Skeleton -> its shape; beyond kMaxShapes skeletons a text is read each time.
  static constexpr size_t kMaxShapes = 256;
  TShapes FInsertShapes;
  TShapes FSelectShapes;
  std::optional<TLiteralShape> FUnkept;
  // The last text lifted, kept so that the next one allocates nothing.
  std::string FSkeleton;
  std::vector<std::string_view> FLiterals;
};
