// Splitting an SQL script into its statements.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Statements end at a ';' outside quotes and comments; comments are dropped, blank
// statements skipped, each statement trimmed.
std::vector<std::string> SplitSqlScript(std::string_view script);
