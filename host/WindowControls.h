// The re-post window's controls that the passes, the front ends and the unattended drivers use.
#pragma once

// The range to re-post, yyyymmdd each.
inline constexpr const char* kStartDateControl = "edDate01";
inline constexpr const char* kEndDateControl = "edDate02";
// One box per kind of document, ticked to re-post it.
inline constexpr const char* kLoanOutBox = "chk01";
inline constexpr const char* kLoanReturnBox = "chk02";
inline constexpr const char* kSalesFromLoanBox = "chk03";
// The progress: the current pass's rows, the passes done, and a line of text.
inline constexpr const char* kRowGauge = "Gauge1";
inline constexpr const char* kPassGauge = "Gauge2";
inline constexpr const char* kProgressLabel = "lbl02";
// The run button, and the exit button (which also gives up a wait for the ledger).
inline constexpr const char* kRunButton = "BtnOK";
inline constexpr const char* kExitButton = "BtnExit";
