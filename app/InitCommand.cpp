// `erphost init`: the suite's tables, and on request the demo company.
#include <iostream>

#include "app/Commands.h"
#include "app/Schema.h"
#include "app/TDemoCompany.h"
#include "app/TExitStatus.h"
#include "app/TextFormat.h"
#include "host/db/ServerTarget.h"
#include "host/db/TDatabase.h"

namespace {

// A word the shell reads back as it stands: bare when it holds nothing the shell treats
// specially, else in single quotes.
std::string ShellQuoted(const std::string& word) {
  // An empty word counts as not bare, because it has to come out as '' or the shell would drop the
  // argument. The list names what may stay unquoted, so a character absent from it, such as a
  // space, $ or ~, brings on the quotes.
  const bool bare = !word.empty() && word.find_first_not_of(
                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                         "0123456789_./:@%+=,-") == std::string::npos;
  if (bare) return word;
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
      // added and the quoting opened again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The last line printed is a command to be pasted into a shell, hence ShellQuoted around the
// target; its range is the summary's own From and To.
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

}  // namespace

int RunInit(const TOptions& options) {
  const auto database = OpenDatabase(options.Db);
  // The tables have to exist before the demo company is written into them.
  const std::size_t statements = CreateSuiteTables(*database);
  std::cout << "the suite's tables are in " << database->Describe() << " (" << statements
            << " statements)\n";
  // Write finishes before PrintSummary is entered, so a write that throws leaves no summary,
  // though the line about the tables is already out. Lines is used only here, which is why
  // ParseOptions refuses --lines without --demo.
  if (options.Demo) PrintSummary(TDemoCompany(options.Lines).Write(*database), options.Db);
  return ExitDone;
}
