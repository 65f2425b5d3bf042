// Inserts of one shape in a row, held back inside a transaction until they go out together as
// one statement of many rows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/db/pg/TPgShapeReader.h"

// States: empty, or waiting (1 to kRows inserts of one shape, none sent yet). Invariants: the
// waiting inserts share Shape and come in the order handed over; Literals holds their values in
// that order, as many per row; Table is their table only when nothing but a statement naming it
// can see them (no rule, view, trigger or inheritance reaches it), else empty, and then every
// other statement sends them first. Taking the batch leaves it empty.
class TPgInsertBatch {
 public:
  static constexpr size_t kRows = 16;

  bool Empty() const { return FRows.empty(); }
  size_t Size() const { return FRows.size(); }
  bool Full() const { return FRows.size() >= kRows; }
  // Whether an insert of `shape` may join the waiting ones.
  bool Takes(const TPgShape& shape) const { return Empty() || FShape == shape.Numbered; }
  // Adds an insert (Takes it); `reached` is what TPgConnection::Reached said of its table.
  void Add(const std::string& sql, TPgShape&& shape, bool reached);

  // The waiting inserts as one statement: their texts, and (for more than one) the shape of
  // "insert ... values ($1, ...), ($k, ...)" with all their values.
  struct TStatement {
    std::vector<std::string> Rows;
    TPgShape All;
  };
  TStatement Take();
  // The inserts are not to run (a failure before them aborted their transaction).
  void Drop();

  // Whether statements of these shapes may go out before the waiting inserts: sure selects
  // none of whose names is the inserts' table.
  bool Passes(const std::vector<TPgShape>& shapes) const;

  // What reaches a table, as the connection asked the server; nullopt when not asked yet.
  std::optional<bool> Reach(const std::string& table) const;
  void NoteReach(const std::string& table, bool reached);
  // The schema may have changed: every table is asked again.
  void ForgetReaches() { FReached.clear(); }

 private:
  // The invariants above, checked in debug builds.
  void CheckInvariants() const;

  std::string FShape;
  size_t FTuple = 0;
  std::string FTable;
  std::vector<std::string> FRows;
  std::vector<std::string> FLiterals;
  // The last statement text built: batches in a row mostly share their shape and size.
  std::string FTextShape;
  size_t FTextRows = 0;
  std::string FText;
  std::unordered_map<std::string, bool> FReached;
};
