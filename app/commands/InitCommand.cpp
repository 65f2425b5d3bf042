// `erphost init`: the suite's tables, and on request the demo company.
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <optional>

#include "app/cli/Commands.h"
#include "app/demo/TDemoCompany.h"
#include "app/run/TExitStatus.h"
#include "app/schema/Schema.h"
#include "app/terminal/TStatusLine.h"
#include "app/terminal/TextFormat.h"
#include "host/db/ServerTarget.h"
#include "host/db/TDatabase.h"

namespace {

// Creates the suite's tables and, when the demo is asked for, fills them, refreshes the server's
// statistics and prints a summary. RunInit keeps that order: the tables must exist before
// TDemoCompany::Write looks into them, and the statistics are gathered once Write has committed.
// While the rows go in, Write calls back into TDemoProgress, which shows a throttled count on
// stderr. PrintSummary then puts the totals on stdout, ending with a repost command for the open
// months.
void PrintSummary(const TDemoSummary& s, const std::string& db) {
  std::cout << "demo company written in " << Fixed(s.Seconds, 2) << " s:\n"
            << "  company      unit costs 4 decimals, amounts 2, dates yyyy/mm/dd; closed up to "
            << s.ClosingYearMonth << " (closing date " << s.ClosingDate << ")\n"
            << "  warehouses   " << s.Warehouses << " (" << s.UncostedWarehouses
            << " without cost)\n"
            << "  items        " << s.Items << " (costing methods 1 to 4), " << s.Conversions
            << " unit conversions, " << s.Lots << " lots\n"
            << "  costs        " << GroupDigits(s.MonthlyCosts) << " monthly, "
            << GroupDigits(s.DatedCosts) << " dated\n"
            << "  loan-outs    " << GroupDigits(s.LoanSlips) << " slips, "
            << GroupDigits(s.LoanLines) << " lines (" << GroupDigits(s.LoanLinesInRange)
            << " in the open months, " << GroupDigits(s.LoanLinesNotPosted)
            << " not flagged for posting)\n"
            << "  returns      " << GroupDigits(s.ReturnSlips) << " slips, "
            << GroupDigits(s.ReturnLines) << " lines\n"
            << "  sales        " << GroupDigits(s.SalesSlips) << " slips, "
            << GroupDigits(s.SalesLines) << " lines (" << GroupDigits(s.SalesLinesFromLoans)
            << " from loan-outs), " << GroupDigits(s.LotRows) << " lot rows\n"
            << "  ledger       " << GroupDigits(s.LedgerRows) << " rows as first posted ("
            << GroupDigits(s.LedgerRowsInRange) << " in the open months)\n"
            << "re-post the open months with:\n"
            << "  erphost repost --db " << ShellQuoted(ShownTarget(db)) << " --from " << s.From
            << " --to " << s.To << '\n';
}

// The demo company's rows as they go in, on stderr: a line rewritten a few times a second on a
// terminal, a plain line every few seconds into a file or pipe.
class TDemoProgress {
 public:
  // FLast starts at FStart, so the first report waits a full interval too; this relies on FStart
  // being declared before FLast.
  TDemoProgress() : FStart(TClock::now()), FLast(FStart) {
    if (isatty(STDERR_FILENO) == 1) FLine.emplace(std::cerr, STDERR_FILENO);
  }
  // Runs when Write throws as well, so an error caught further up is not printed onto a leftover
  // status line.
  ~TDemoProgress() {
    if (FLine) FLine->Clear();
  }
  TDemoProgress(const TDemoProgress&) = delete;
  TDemoProgress& operator=(const TDemoProgress&) = delete;

  void operator()(const std::string& part, int64_t rows) {
    const TClock::time_point now = TClock::now();
    const double refresh = FLine ? 0.25 : 5.0;
    // Reports inside the interval are dropped, not kept for later, so the last rows may never be
    // shown.
    if (std::chrono::duration<double>(now - FLast).count() < refresh) return;
    FLast = now;
    // At least 0.25 s have passed since FStart here, so the rate never divides by zero: 50,000
    // rows after 4 s give 12,500 rows/s.
    const double seconds = std::chrono::duration<double>(now - FStart).count();
    const std::string line =
        "demo company: " + part + ", " + GroupDigits(rows) + " rows written, " +
        GroupDigits(static_cast<int64_t>(static_cast<double>(rows) / seconds)) + " rows/s, " +
        Fixed(seconds, 0) + " s";
    if (FLine) {
      FLine->Show(line);
    } else {
      std::cerr << line << '\n' << std::flush;
    }
  }

 private:
  using TClock = std::chrono::steady_clock;
  std::optional<TStatusLine> FLine;
  TClock::time_point FStart, FLast;
};

}  // namespace

int RunInit(const TOptions& options) {
  const auto database = OpenDatabase(options.Db);
  const std::size_t statements = CreateSuiteTables(*database);
  std::cout << "the suite's tables are in " << database->Describe() << " (" << statements
            << " statements)\n";
  if (!options.Demo) return ExitDone;
  TDemoSummary summary;
  {
    // The inner block ends progress, and so clears its line, before PrintSummary writes.
    TDemoProgress progress;
    // std::function needs a copyable target and TDemoProgress cannot be copied, so a lambda
    // holding a reference stands in for it.
    summary =
        TDemoCompany(options.Lines).Write(*database, [&](const std::string& part, int64_t rows) {
          progress(part, rows);
        });
  }
  // A server plans a run's statements from its statistics, which a fresh table lacks until
  // autovacuum comes by: without them the first runs take twice as long.
  if (const std::string_view analyse = database->Dialect().AnalyseTables; !analyse.empty()) {
    std::string tables;
    for (const std::string& table : SuiteTables(database->Kind()))
      tables += (tables.empty() ? "" : ", ") + table;
    // The list follows the dialect's text directly, so that text must bring its own trailing
    // space.
    database->Execute(std::string(analyse) + tables);
  }
  PrintSummary(summary, options.Db);
  return ExitDone;
}
