// The open months: from the first day after the closing year-month to the last day of the
// current month, the range a nightly run re-posts without being told its dates.
#pragma once

#include <chrono>
#include <optional>
#include <string>

class TDatabase;
struct THeadlessRun;
struct TOptions;
class TRunReport;

struct TOpenMonths {
  std::string Closing;   // yyyymm as QZLCBA.CBA002 holds it; empty when none is recorded
  std::string From, To;  // yyyymmdd; both empty when no month is open
  bool AnyOpen() const { return !From.empty(); }
};

// The months after `closing` (yyyymm) up to the month of `today`: none when `closing` is that
// month or later. Raises std::runtime_error naming QZLCBA.CBA002 and the value when `closing` is
// no year-month; an empty `closing` gives no month either, since the window refuses every date
// then.
TOpenMonths OpenMonthsAfter(const std::string& closing, std::chrono::year_month_day today);

// Today as the local clock has it.
std::chrono::year_month_day LocalToday();

// With --open-months, reads the closing year-month as the job's closing check does (the first
// row of QZLCBA), on the session's database itself so that nothing reaches the job's trace or
// read cache; puts the range into `options` (From and To, or the launch's date parameters) and
// `report`, and tells it on stderr. Returns the exit status when the command ends here: nothing
// is open (0, "not run"), or no closing year-month is recorded (2, "refused"). Without
// --open-months it does nothing.
std::optional<int> TakeOpenMonths(THeadlessRun& run, TOptions& options, TRunReport& report);
