// Text formatting with %s placeholders (and %% for a percent sign).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Raises EConvertError when the template asks for more arguments than given, or uses a
// directive other than %s and %%.
std::string Format(std::string_view templ, const std::vector<std::string>& args);
