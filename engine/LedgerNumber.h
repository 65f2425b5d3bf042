// A number the job works out, as the text of the ledger column it is written to.
#pragma once

#include <string>
#include <string_view>

// FloatToStr(value); raises EConvertError naming the ledger column when the value is not finite
// (an overflow of a source's quantity or price), which must never reach the database.
std::string LedgerNumber(std::string_view column, double value);
