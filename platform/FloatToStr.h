// Number to text in general format: at most 15 significant digits, no trailing zeros, "-0" as "0".
#pragma once

#include <string>

// Raises EConvertError for a value that is not finite (it must never reach the database).
std::string FloatToStr(double value);
