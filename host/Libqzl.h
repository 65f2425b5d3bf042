// The host's utility unit: rounding, comparison, division, dates, range conditions.
#pragma once

#include <string>
#include <string_view>

// Half up on the decimal value as written (shortest round-trip text): 1.005 -> 1.01 at 2;
// a negative value rounds half away from zero; `decimals` 0 rounds to an integer.
double FourOutFiveIn(double value, int decimals);
// 0 when a and b are equal within 1e-9 (absolute), otherwise -1 or 1.
int CompareFloat(double a, double b);
double DoDiv(double dividend, double divisor);
// Mode 2: `date` (yyyymmdd) plus `n` calendar days as yyyymmdd. An empty date gives an empty
// text; any other date that cannot be read raises EConvertError naming it.
std::string GetAfterNDays(std::string_view date, int n, int mode);
// "(column >= 'start' and column <= 'end')", values quoted by QuotedStr. `prefix` is put
// before the condition when not empty (a table alias and a dot).
std::string GenStartEndSQL(std::string_view prefix, std::string_view column, std::string_view start,
                           std::string_view end);
// The display form of a year-month yyyymm by the format text (CAA003) and flag (CAA002 = "T").
std::string TransDateOut(std::string_view yearMonth, bool flag, std::string_view format);
