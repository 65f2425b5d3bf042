// Worked-out numbers checked before they become ledger text.
#include "engine/LedgerNumber.h"

#include <cmath>

#include "platform/EConvertError.h"
#include "platform/FloatToStr.h"

// Passes finite values to FloatToStr and throws for NaN and both infinities, naming the column in
// the message; minus infinity gets the same wording as plus infinity.
std::string LedgerNumber(std::string_view column, double value) {
  if (!std::isfinite(value))
    throw EConvertError("ledger column " + std::string(column) + ": the value worked out is " +
                        (std::isnan(value) ? "not a number" : "infinite, too large to write") +
                        " (look at the line's quantities and prices)");
  return FloatToStr(value);
}
