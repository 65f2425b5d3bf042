// A cached result set: read from kept rows, and from a live data set for the rows that were not
// kept.
#pragma once

#include <memory>
#include <string>

#include "host/db/TKeptRows.h"
#include "platform/TDataSet.h"

class TCachedResultSet : public TDataSet {
 public:
  // `rest`, when given, stands on the row after the last kept one and gives the rows from there.
  TCachedResultSet(std::string statement, std::shared_ptr<const TKeptRows> rows,
                   std::unique_ptr<TDataSet> rest = nullptr);

  bool IsEmpty() override;
  int64_t RecordCount() override;
  bool Eof() override;
  void First() override;
  void Next() override;
  int FieldCount() override;
  std::string FieldName(int index) override;

 protected:
  int FieldIndex(std::string_view name) override;
  std::string_view FieldText(int index) override;
  bool FieldIsNull(int index) override;

 private:
  bool OnKeptRow() const { return FRow < FRows->RowCount(); }
  size_t Cell(int index) const;

  std::shared_ptr<const TKeptRows> FRows;
  std::unique_ptr<TDataSet> FRest;
  size_t FRow = 0;
  std::string FRestText;  // a field of the rest's current row, as last read
};

// The current row of `live` appended to `rows`, its memory counted.
void KeepRow(TKeptRows& rows, TDataSet& live);
// Every row of `live`, read to its end, copied into memory.
std::shared_ptr<const TKeptRows> KeptRowsOf(TDataSet& live);
