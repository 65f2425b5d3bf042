// Fixed values that every pass writes into its ledger rows.
#pragma once

#include <string_view>

#include "host/SessionInfo.h"

inline constexpr std::string_view kIntoLoanedStock = "1";
inline constexpr std::string_view kOutOfLoanedStock = "-1";
// What a value read from a source row takes when its lookup finds no row.
inline constexpr std::string_view kNoValue = "0";
// KCA030 of every row the job writes.
inline constexpr std::string_view kRepostedFlag = "F";
// KCA901 of every row the job writes: the session's user, GetInfo(kUserNode, kUserKey).
