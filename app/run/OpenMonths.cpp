// The range of the open months, from the closing year-month and today's date.
#include "app/run/OpenMonths.h"

#include <charconv>
#include <ctime>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "app/cli/TOptions.h"
#include "app/report/TRunReport.h"
#include "app/run/THeadlessRun.h"
#include "host/LaunchParameters.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"
#include "platform/TDataSet.h"

namespace {

// The session's own select of the closing year-month, so that the row read is the one the
// window's closing check reads.
constexpr const char* kClosingSelect = "select CBA002 from QZLCBA";

// Pads on the left with zeros up to `width`: Digits(7, 2) gives "07". A longer number is kept
// whole, since the comparison stops the unsigned subtraction from wrapping round to a huge count.
std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(width > static_cast<int>(text.size()) ? width - text.size() : 0, '0') + text;
}

std::string YearMonth(std::chrono::year_month month) {
  return Digits(static_cast<int>(month.year()), 4) +
         Digits(static_cast<int>(static_cast<unsigned>(month.month())), 2);
}

std::string Day(std::chrono::year_month_day day) {
  return YearMonth(day.year() / day.month()) +
         Digits(static_cast<int>(static_cast<unsigned>(day.day())), 2);
}

// Overwrites the first parameter of that name, so a date given on the command line gives way to
// the computed one; the name is appended only when no entry has it.
void SetParameter(TOptions& options, const char* name, const std::string& value) {
  for (auto& [given, text] : options.Params) {
    if (given == name) {
      text = value;
      return;
    }
  }
  options.Params.emplace_back(name, value);
}

}  // namespace

TOpenMonths OpenMonthsAfter(const std::string& closing, std::chrono::year_month_day today) {
  using namespace std::chrono;
  TOpenMonths open;
  open.Closing = closing;
  // From and To stay empty here, which is what AnyOpen() tests.
  if (closing.empty()) return open;
  int year = 0;
  unsigned month = 0;
  const bool digits =
      closing.size() == 6 && closing.find_first_not_of("0123456789") == std::string::npos;
  // The results of from_chars go unchecked because `digits` has already ensured six decimal
  // digits; otherwise year and month stay 0 and the test below raises.
  if (digits) {
    std::from_chars(closing.data(), closing.data() + 4, year);
    std::from_chars(closing.data() + 4, closing.data() + 6, month);
  }
  const year_month closed{std::chrono::year{year}, std::chrono::month{month}};
  // ok() rejects a month outside 1 to 12, such as 202313; year 0 needs its own test because chrono
  // accepts it.
  if (!digits || year == 0 || !closed.ok()) {
    throw std::runtime_error("table QZLCBA (closing control), column CBA002: '" + closing +
                             "' is not a closing year-month yyyymm, so the open months are not "
                             "known; nothing was run");
  }
  const year_month current = today.year() / today.month();
  if (closed >= current) return open;
  // Adding months carries into the next year: closing 202312 gives From 20240101.
  open.From = Day(year_month_day{(closed + months{1}) / std::chrono::day{1}});
  // `last` resolves to the month's real length, so a day in February 2024 gives To 20240229.
  open.To = Day(year_month_day{current / last});
  return open;
}

std::chrono::year_month_day LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
  return std::chrono::year{local.tm_year + 1900} /
         std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
         std::chrono::day{static_cast<unsigned>(local.tm_mday)};
}

// An exception from the query or from OpenMonthsAfter passes to the caller with `options` still
// unchanged, as the dates are put in only after both early returns.
std::optional<int> TakeOpenMonths(THeadlessRun& run, TOptions& options, TRunReport& report) {
  if (!options.OpenMonths) return std::nullopt;
  std::string closing;
  {
    // The block destroys the data set as soon as the value is copied out, before the range is
    // worked out.
    const std::unique_ptr<TDataSet> row = run.Host.Session().Database().Open(kClosingSelect);
    closing = row->FieldByName("CBA002").AsString();
  }
  // Read once, so that the range and the message below agree even if midnight passes in between.
  const std::chrono::year_month_day today = LocalToday();
  const TOpenMonths open = OpenMonthsAfter(closing, today);
  // Set before the early returns, so the report also shows the closing month of a run that ends
  // here.
  report.SetOpenMonths(open.Closing);
  if (open.Closing.empty()) {
    const std::string cause =
        "--open-months: no closing year-month is recorded (QZLCBA.CBA002 is empty), so no month "
        "is known to be open; nothing was run";
    std::cerr << "erphost: " << cause << '\n';
    return TRunEnd::Of(TRunOutcome::Refused, cause).Record(report);
  }
  if (!open.AnyOpen()) {
    std::cerr << "open months: none: the ledger is closed up to " << open.Closing
              << " and the current month is " << YearMonth(today.year() / today.month())
              << "; nothing was run\n";
    return TRunEnd::Of(TRunOutcome::NotRun).Record(report);
  }
  std::cerr << "open months: " << open.From << " to " << open.To << " (closed up to "
            << open.Closing << ")\n";
  // launch gets its dates as entries in Params, the other commands in From and To.
  if (options.Command == "launch") {
    SetParameter(options, kStartParameter, open.From);
    SetParameter(options, kEndParameter, open.To);
  } else {
    options.From = open.From;
    options.To = open.To;
  }
  report.SetRange(open.From, open.To);
  return std::nullopt;
}
