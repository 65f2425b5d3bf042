// Text between the job's UTF-8 and the wide characters of ODBC's W calls, so that no driver
// manager or driver converts through a code page of its own.
#pragma once

#include <sql.h>

#include <string>
#include <string_view>

// Bytes that are no UTF-8 become U+FFFD.
std::basic_string<SQLWCHAR> WideText(std::string_view utf8);
std::string Utf8Text(const SQLWCHAR* wide, size_t length);
