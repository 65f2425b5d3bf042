// A data set that reads another some rows ahead, so that the rows coming next can be looked at
// before they become the current one.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/TDataSet.h"

// Invariant: the rows held are the inner data set's next rows, in its order, at most `depth` of
// them; the first is the current row. The fields read the row viewed, which is the current one
// but between View(k) and View(0) or Next.
class TLookAheadDataSet : public TDataSet {
 public:
  // `inner` stands on its first row; up to `depth` (at least 1) rows are read from it at once.
  TLookAheadDataSet(std::unique_ptr<TDataSet> inner, size_t depth);

  // The rows held, the current one first: 0 only at the end.
  size_t Ahead() const { return FRows.size(); }
  // Fields read the row `offset` after the current one (offset < Ahead()) from now on.
  void View(size_t offset);

  bool IsEmpty() override { return FInner->IsEmpty(); }
  int64_t RecordCount() override { return FInner->RecordCount(); }
  bool Eof() override { return FRows.empty(); }
  void First() override;
  void Next() override;
  int FieldCount() override { return static_cast<int>(FNames.size()); }
  std::string FieldName(int index) override;

 protected:
  int FieldIndex(std::string_view name) override;
  std::string_view FieldText(int index) override;
  bool FieldIsNull(int index) override;

 private:
  struct TRow {
    std::vector<std::string> Cells;
    std::vector<bool> Nulls;
  };
  void Fill();

  std::unique_ptr<TDataSet> FInner;
  size_t FDepth;
  std::vector<std::string> FNames;
  std::unordered_map<std::string, int> FIndexes;
  std::deque<TRow> FRows;
  std::vector<TRow> FSpare;  // rows passed, kept for their storage
  size_t FView = 0;
};
