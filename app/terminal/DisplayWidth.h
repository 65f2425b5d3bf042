// How many terminal columns UTF-8 text takes: East Asian wide characters take two.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

size_t DisplayWidth(std::string_view text);
// The longest start of `text` that fits in `columns`, cut between whole characters.
std::string FitToWidth(std::string_view text, size_t columns);
