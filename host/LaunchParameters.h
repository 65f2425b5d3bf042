// The launch parameters another job of the suite passes when it starts the plug-in.
#pragma once

// Who starts the job: only the unattended caller's id runs the re-post without a user.
inline constexpr const char* kCallerParameter = "_ParamValue1";
inline constexpr const char* kUnattendedCaller = "QZLUB04";
// The unattended run's dates, yyyymmdd.
inline constexpr const char* kStartParameter = "_ParamValue2";
inline constexpr const char* kEndParameter = "_ParamValue3";
