// Reading rows ahead into memory and handing them out one by one.
#include "platform/TLookAheadDataSet.h"

#include <stdexcept>

#include "platform/TextCase.h"

// Buffers up to FDepth rows of an inner data set as texts and null flags, with the current row at
// the front of FRows. Fill tops the buffer up after construction, First and Next, so the inner set
// stands ahead of the row seen here. View shifts the field reads to a later buffered row until it
// is called again or First or Next resets it. Rows passed go to FSpare, where Fill picks them up
// again.
TLookAheadDataSet::TLookAheadDataSet(std::unique_ptr<TDataSet> inner, size_t depth)
    : TDataSet(inner ? inner->Statement() : std::string()),
      FInner(std::move(inner)),
      FDepth(depth == 0 ? 1 : depth) {
  if (!FInner) throw std::invalid_argument("TLookAheadDataSet: no data set");
  const int columns = FInner->FieldCount();
  for (int i = 0; i < columns; ++i) {
    FNames.push_back(FInner->FieldName(i));
    // The first of equal names wins, as the inner data set's lookup by name finds it.
    FIndexes.emplace(LowerText(FNames.back()), i);
  }
  Fill();
}

void TLookAheadDataSet::Fill() {
  const int columns = FieldCount();
  while (FRows.size() < FDepth && !FInner->Eof()) {
    TRow row;
    if (!FSpare.empty()) {
      row = std::move(FSpare.back());
      FSpare.pop_back();
    }
    row.Cells.resize(static_cast<size_t>(columns));
    row.Nulls.resize(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
      // TField is a friend of TDataSet, so it can reach the inner set's protected reads, which
      // this class cannot call on another object.
      const TField field(*FInner, i);
      const bool null = field.IsNull();
      row.Nulls[static_cast<size_t>(i)] = null;
      if (null) {
        // A reused row still holds its old text, so a null cell must be emptied.
        row.Cells[static_cast<size_t>(i)].clear();
      } else {
        row.Cells[static_cast<size_t>(i)] = field.AsString();
      }
    }
    FRows.push_back(std::move(row));
    FInner->Next();
  }
}

void TLookAheadDataSet::View(size_t offset) {
  // Offset 0 is accepted even with no rows held, so resetting the view at the end does not throw.
  if (offset != 0 && offset >= FRows.size())
    throw std::out_of_range("TLookAheadDataSet: row " + std::to_string(offset) +
                            " ahead is not held");
  FView = offset;
}

void TLookAheadDataSet::First() {
  FInner->First();
  while (!FRows.empty()) {
    FSpare.push_back(std::move(FRows.front()));
    FRows.pop_front();
  }
  FView = 0;
  Fill();
}

void TLookAheadDataSet::Next() {
  FView = 0;
  if (FRows.empty()) return;
  FSpare.push_back(std::move(FRows.front()));
  FRows.pop_front();
  Fill();
}

std::string TLookAheadDataSet::FieldName(int index) {
  if (index < 0 || index >= FieldCount()) return {};
  return FNames[static_cast<size_t>(index)];
}

int TLookAheadDataSet::FieldIndex(std::string_view name) {
  const auto found = FIndexes.find(LowerText(name));
  return found == FIndexes.end() ? -1 : found->second;
}

std::string_view TLookAheadDataSet::FieldText(int index) {
  return FRows[FView].Cells[static_cast<size_t>(index)];
}

bool TLookAheadDataSet::FieldIsNull(int index) {
  return FRows[FView].Nulls[static_cast<size_t>(index)];
}
