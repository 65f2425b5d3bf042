// The one way a value enters an SQL statement: a quoted literal.
#pragma once

#include <string>
#include <string_view>

// 'value' with every single quote inside doubled: O'Neil -> 'O''Neil'.
std::string QuotedStr(std::string_view value);
