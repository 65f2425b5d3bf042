// Reading kept rows through the data-set interface, then the live rest.
#include "host/db/TCachedResultSet.h"

#include <stdexcept>

#include "platform/TextCase.h"

// Presents one select's answer as a single data set: the row index FRow walks the kept rows first,
// and once it reaches their count, moves and field reads go to the live rest, if there is one.
// Column names come from the kept rows even while the rest is read, so both must have the same
// columns. KeepRow and KeptRowsOf fill such rows from a live data set.
TCachedResultSet::TCachedResultSet(std::string statement, std::shared_ptr<const TKeptRows> rows,
                                   std::unique_ptr<TDataSet> rest)
    : TDataSet(std::move(statement)), FRows(std::move(rows)), FRest(std::move(rest)) {
  if (!FRows) throw std::invalid_argument("TCachedResultSet: no rows");
}

bool TCachedResultSet::IsEmpty() {
  return FRows->RowCount() == 0 && (!FRest || FRest->IsEmpty());
}

int64_t TCachedResultSet::RecordCount() {
  // The rest counts from its own first row, which is ours too.
  return FRest ? FRest->RecordCount() : static_cast<int64_t>(FRows->RowCount());
}

bool TCachedResultSet::Eof() {
  return !OnKeptRow() && (!FRest || FRest->Eof());
}

void TCachedResultSet::First() {
  if (FRow == 0) return;
  FRow = 0;
  if (!FRest) return;
  // The rest must stand after the kept rows again when the reader gets there.
  FRest->First();
  // The rest starts at the answer's first row, so it is moved past as many rows as were kept: with
  // 3 kept, three Next calls leave it on the fourth.
  for (size_t i = 0; i < FRows->RowCount() && !FRest->Eof(); ++i) FRest->Next();
}

void TCachedResultSet::Next() {
  if (OnKeptRow()) {
    ++FRow;
  } else if (FRest) {
    FRest->Next();
  }
}

int TCachedResultSet::FieldCount() {
  return static_cast<int>(FRows->Names.size());
}

std::string TCachedResultSet::FieldName(int index) {
  return FRows->Names.at(static_cast<size_t>(index));
}

int TCachedResultSet::FieldIndex(std::string_view name) {
  for (size_t i = 0; i < FRows->Names.size(); ++i)
    if (SameText(FRows->Names[i], name)) return static_cast<int>(i);
  return -1;
}

// Cells lie row after row: with 3 columns, row 2 and index 1 give cell 7.
size_t TCachedResultSet::Cell(int index) const {
  return FRow * FRows->Names.size() + static_cast<size_t>(index);
}

std::string_view TCachedResultSet::FieldText(int index) {
  if (OnKeptRow()) return FRows->Cells[Cell(index)];
  // The returned view points into FRestText, so the next read of a rest field overwrites it.
  FRestText = TField(*FRest, index).AsString();
  return FRestText;
}

bool TCachedResultSet::FieldIsNull(int index) {
  if (OnKeptRow()) return FRows->Nulls[Cell(index)];
  return TField(*FRest, index).IsNull();
}

void KeepRow(TKeptRows& rows, TDataSet& live) {
  const int columns = live.FieldCount();
  for (int i = 0; i < columns; ++i) {
    const TField field(live, i);
    const bool null = field.IsNull();
    rows.Cells.push_back(null ? std::string() : field.AsString());
    rows.Nulls.push_back(null);
    rows.Bytes += TKeptRows::kCellOverhead + rows.Cells.back().size();
  }
}

// Copies from the row where `live` stands, without rewinding it, and leaves it at its end.
std::shared_ptr<const TKeptRows> KeptRowsOf(TDataSet& live) {
  auto rows = std::make_shared<TKeptRows>();
  for (int i = 0; i < live.FieldCount(); ++i) rows->Names.push_back(live.FieldName(i));
  for (; !live.Eof(); live.Next()) KeepRow(*rows, live);
  return rows;
}
