// Inserts held back to go out as one statement of many rows.
#include "host/db/pg/TPgInsertBatch.h"

#include <algorithm>
#include <cassert>

void TPgInsertBatch::Add(const std::string& sql, TPgShape&& shape, bool reached) {
  if (FRows.empty()) {
    FShape = shape.Numbered;
    FTuple = shape.Tuple;
    FTable = reached ? std::string() : shape.Table;
  }
  FRows.push_back(sql);
  for (std::string& literal : shape.Literals) FLiterals.push_back(std::move(literal));
  CheckInvariants();
}

void TPgInsertBatch::CheckInvariants() const {
  // As many values per row, and never more rows than one statement takes.
  assert(FRows.size() <= kRows);
  assert(!FRows.empty() || FLiterals.empty());
  assert(FRows.empty() || FLiterals.size() % FRows.size() == 0);
}

TPgInsertBatch::TStatement TPgInsertBatch::Take() {
  TStatement taken;
  taken.Rows = std::move(FRows);
  FRows.clear();
  if (taken.Rows.size() > 1) {
    // One statement for all the rows: the shape's text up to its values, then a row of
    // parameters per insert.
    TPgShape& all = taken.All;
    all.Single = all.Plain = all.Write = true;
    if (FTextShape != FShape || FTextRows != taken.Rows.size()) {
      FTextShape = FShape;
      FTextRows = taken.Rows.size();
      FText = FShape.substr(0, FTuple);
      const size_t columns = FLiterals.size() / taken.Rows.size();
      size_t number = 0;
      for (size_t row = 0; row < taken.Rows.size(); ++row) {
        FText += row == 0 ? "(" : ", (";
        for (size_t column = 0; column < columns; ++column) {
          if (column > 0) FText += ", ";
          FText += '$';
          FText += std::to_string(++number);
        }
        FText += ')';
      }
    }
    all.Numbered = FText;
    all.Literals = std::move(FLiterals);
  }
  FLiterals.clear();
  FShape.clear();
  FTable.clear();
  return taken;
}

void TPgInsertBatch::Drop() {
  FRows.clear();
  FLiterals.clear();
  FShape.clear();
  FTable.clear();
}

bool TPgInsertBatch::Passes(const std::vector<TPgShape>& shapes) const {
  if (FRows.empty() || FTable.empty()) return false;
  return std::all_of(shapes.begin(), shapes.end(), [this](const TPgShape& shape) {
    return shape.Reads &&
           std::find(shape.Reads->begin(), shape.Reads->end(), FTable) == shape.Reads->end();
  });
}

std::optional<bool> TPgInsertBatch::Reach(const std::string& table) const {
  const auto known = FReached.find(table);
  if (known == FReached.end()) return std::nullopt;
  return known->second;
}

void TPgInsertBatch::NoteReach(const std::string& table, bool reached) {
  // Texts built with other tables' names must not grow the memory without bound.
  if (FReached.size() < TPgShapeReader::kMaxSkeletons) FReached.emplace(table, reached);
}
