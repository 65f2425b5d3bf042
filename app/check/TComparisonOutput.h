// The printed forms of a ledger comparison: text for a person, csv and json for programs.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "app/terminal/TerminalColumns.h"

struct TLedgerComparison;

struct TComparisonOutput {
  std::string Format = "text";  // text, csv or json
  // Rows listed of each difference of a kind in text; csv and json list all.
  int64_t Limit = 20;
  std::string From, To;
  std::map<std::string, std::string> Captions;  // by type code
  // Terminal columns a line of text may take: a change line that would pass them puts each
  // column, and if need be each value, on a line of its own. By default those of standard
  // output, where check and repair print.
  int Width = TerminalColumns(STDOUT_FILENO);
};

void PrintComparison(std::ostream& out, const TLedgerComparison& comparison,
                     const TComparisonOutput& output);
