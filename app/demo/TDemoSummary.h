// What the demo company generator wrote, for erphost to print.
#pragma once

#include <cstdint>
#include <string>

// Carries the demo company's counts and dates from the generator through TDemoCompany::Write to
// PrintSummary; every number starts at zero.
struct TDemoSummary {
  int64_t Warehouses = 0, UncostedWarehouses = 0;
  int64_t Items = 0, Conversions = 0, Lots = 0;
  int64_t MonthlyCosts = 0, DatedCosts = 0;
  int64_t LoanSlips = 0, LoanLines = 0, LoanLinesInRange = 0, LoanLinesNotPosted = 0;
  int64_t ReturnSlips = 0, ReturnLines = 0;
  int64_t SalesSlips = 0, SalesLines = 0, SalesLinesFromLoans = 0, LotRows = 0;
  int64_t LedgerRows = 0, LedgerRowsInRange = 0;
  std::string ClosingYearMonth, ClosingDate, From, To;
  // Write sets this after the commit, so the commit's time counts.
  double Seconds = 0;
};
