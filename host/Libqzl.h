// The host's utility unit: rounding, comparison, division, dates, range conditions.
#pragma once

#include <string>
#include <string_view>

// Half up on the value's decimal at 15 significant digits, as the ledger writes it: 1.005 ->
// 1.01 and 3 x 1.005 -> 3.02 at 2; a negative value rounds half away from zero; `decimals` 0
// rounds to an integer.
double FourOutFiveIn(double value, int decimals);
// 0 when a and b are equal within 1e-9 (absolute), otherwise -1 or 1.
int CompareFloat(double a, double b);
double DoDiv(double dividend, double divisor);
// Mode 2: `date` (yyyymmdd) plus `n` calendar days as yyyymmdd. An empty date gives an empty
// text; any other date that cannot be read raises EConvertError naming it.
std::string GetAfterNDays(std::string_view date, int n, int mode);
// "(column >= 'start' and column <= 'end')", values quoted by QuotedStr. `prefix` (a table
// alias and a dot, or empty) is put before both uses of the column.
std::string GenStartEndSQL(std::string_view prefix, std::string_view column, std::string_view start,
                           std::string_view end);
// The display form of a year-month yyyymm by the format text (CAA003) and flag (CAA002 = "T").
// Flag true uses `format` (an empty one counts as the default), flag false the default
// "yyyy/mm". Tokens, letters in either case: yyyy the year, yy its last two digits, mm the
// month in two digits, m without a leading zero; dd and d are dropped together with one
// separator next to them (the one after, else the one before), since a year-month has no day;
// every other character stands as written. A year-month that is not six digits is returned as
// given. ("yyyy年mm月dd日" shows 202611 as "2026年11月".)
std::string TransDateOut(std::string_view yearMonth, bool flag, std::string_view format);
