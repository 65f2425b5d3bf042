// The values of erphost's options, checked: each raises EUsageError naming the option and
// saying what is wrong with the value.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A date yyyymmdd or yyyy-mm-dd, as yyyymmdd, the job's form; an empty date is let through on
// purpose: the window's own check then refuses it.
std::string CheckedDate(const std::string& option, const std::string& value);
// Document kinds "43,44,33", each known and given once; empty ticks none.
std::vector<std::string> CheckedKinds(const std::string& value);
// An output file name: given as '' it would be written nowhere while the run looks as if it were.
std::string FileName(const std::string& option, const std::string& value);
// A whole number from `least` to `most`, in decimal digits only; `what` says what it must be.
int64_t CheckedCount(const std::string& option, const std::string& value, int64_t least,
                     int64_t most, const std::string& what);
// NAME=VALUE of --param.
std::pair<std::string, std::string> CheckedParam(const std::string& value);
