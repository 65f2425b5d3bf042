// Field lookup and the reading rules of a data set's fields.
#include "platform/TDataSet.h"

#include <cmath>
#include <limits>

#include "platform/EConvertError.h"
#include "platform/EDatabaseError.h"
#include "platform/TextCase.h"
#include "platform/TextToNumber.h"

TField TDataSet::FieldByName(std::string_view name) {
  int index = FieldIndex(name);
  for (int i = 0; index < 0 && i < FieldCount(); ++i)
    if (SameText(FieldName(i), name)) index = i;
  if (index < 0) throw EDatabaseError("field '" + std::string(name) + "' not found", FStatement);
  return TField(*this, index);
}

namespace {

[[noreturn]] void NotANumber(TDataSet& dataSet, int index, std::string_view text,
                             const char* what) {
  throw EConvertError("column " + dataSet.FieldName(index) + ": '" + std::string(text) +
                      "' is not " + what);
}

}  // namespace

std::string TField::AsString() const {
  if (FDataSet->Eof() || FDataSet->FieldIsNull(FIndex)) return {};
  return std::string(FDataSet->FieldText(FIndex));
}

double TField::AsFloat() const {
  if (FDataSet->Eof() || FDataSet->FieldIsNull(FIndex)) return 0;
  std::string_view text = FDataSet->FieldText(FIndex);
  if (text.empty()) return 0;
  if (auto value = TextToFloat(text)) return *value;
  NotANumber(*FDataSet, FIndex, text, "a number");
}

int64_t TField::AsInteger() const {
  if (FDataSet->Eof() || FDataSet->FieldIsNull(FIndex)) return 0;
  std::string_view text = FDataSet->FieldText(FIndex);
  if (text.empty()) return 0;
  if (auto value = TextToInteger(text)) return *value;
  // A REAL column holding a whole number ("3", "3.0", "1e3") is an integer too.
  if (auto number = TextToFloat(text)) {
    // 2^63 is exact as a double; anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    if (*number == std::trunc(*number) && *number >= -kLimit && *number < kLimit)
      return static_cast<int64_t>(*number);
  }
  NotANumber(*FDataSet, FIndex, text, "an integer");
}

bool TField::IsNull() const {
  return FDataSet->Eof() || FDataSet->FieldIsNull(FIndex);
}
