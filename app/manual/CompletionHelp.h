// The one-line description a shell's completion shows beside a command or an option.
#pragma once

#include <string>

// The help text up to its first clause: "the company database: an SQLite file ..." gives
// "the company database".
std::string CompletionHelp(const std::string& help);
