// The session's nodes and keys that GetInfo answers, and what each holds.
#pragma once

// Node 1 is the logged-in user; its "ID" is the user's id, which every written row records.
inline constexpr int kUserNode = 1;
inline constexpr const char* kUserKey = "ID";
// Node 7 is the company: its parameters (QZLCAA) and its closing control (QZLCBA).
inline constexpr int kCompanyNode = 7;
// "T" when the company writes dates in its own display format, which CAA003 then holds.
inline constexpr const char* kDateFormatFlagKey = "CAA002";
inline constexpr const char* kDateFormatFlagOn = "T";
inline constexpr const char* kDateFormatKey = "CAA003";
// The last closed year-month, yyyymm: nothing on or before it may be re-posted.
inline constexpr const char* kClosingYearMonthKey = "CBA002";
