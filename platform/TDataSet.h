// A forward-read result of a select: rows read on demand, fields by name as text, float or integer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

class TDataSet;

// A field of the current row. On an empty data set (or past the end) it reads as empty text or 0;
// so do NULL and, for the number reads, the empty text.
class TField {
 public:
  TField(TDataSet& dataSet, int index) : FDataSet(&dataSet), FIndex(index) {}
  std::string AsString() const;
  // Raises EConvertError naming the column and the value when the text is not a number.
  double AsFloat() const;
  // An integer text or a whole number written as a float ("3.0", "1e3"); else EConvertError.
  int64_t AsInteger() const;
  bool IsNull() const;

 private:
  TDataSet* FDataSet;
  int FIndex;
};

class TDataSet {
 public:
  virtual ~TDataSet() = default;
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  virtual bool IsEmpty() = 0;
  virtual int64_t RecordCount() = 0;
  virtual bool Eof() = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  // Case-insensitive; raises EDatabaseError naming the field and the statement when unknown.
  TField FieldByName(std::string_view name);

  virtual int FieldCount() = 0;
  virtual std::string FieldName(int index) = 0;
  const std::string& Statement() const { return FStatement; }

 protected:
  explicit TDataSet(std::string statement) : FStatement(std::move(statement)) {}
  // -1 when the data set has no such column.
  virtual int FieldIndex(std::string_view name) = 0;
  // Current row's value as text (SQL NULL as empty); called only when not Eof.
  virtual std::string_view FieldText(int index) = 0;
  virtual bool FieldIsNull(int index) = 0;

 private:
  friend class TField;
  std::string FStatement;
};
