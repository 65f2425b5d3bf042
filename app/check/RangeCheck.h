// What check and repair share: the job's re-post of a range into a copy, compared with the ledger.
#pragma once

#include <optional>
#include <string>

#include "app/check/TComparisonOutput.h"
#include "app/check/TLedgerComparison.h"
#include "app/run/TRunEnd.h"

struct THeadlessRun;
struct TOptions;
class TRunReport;

struct TRangeCheck {
  TRunLeft Left;  // what the job's run left
  // Done when the comparison was made; otherwise why it was not, with nothing changed.
  TRunEnd End;
  TLedgerComparison Comparison;
};

// Drives the window of `run` over the range and kinds of `options` with every write going into a
// session-private copy of the ledger, then compares that copy with the ledger into `scope` (its
// range, kinds, user and kept rows set from `options`; its tables and order filled here). A stop
// signal is heeded before each statement, and ends the check as a stop whatever the job said.
TRangeCheck CheckRange(THeadlessRun& run, const TOptions& options, TLedgerScope& scope,
                       TRunReport& report);

// When `check` made no comparison, tells on stderr how `command` ("check", "repair") ended: a
// stop or a failure, each with nothing changed in the ledger (a refusal the job told itself,
// with the init hint when the database holds no company); records the end in `report` and
// returns its exit status. Nothing otherwise.
std::optional<int> EndWithoutComparison(THeadlessRun& run, const TOptions& options,
                                        const TRangeCheck& check, const std::string& command,
                                        TRunReport& report);

// The text, csv or json form of the differences `options` asks for, captioned by the passes.
TComparisonOutput ComparisonOutputFor(const TOptions& options, const THeadlessRun& run);

// "N rows would change (C changed, A added, R removed)", or empty when none would.
std::string WouldChange(const TLedgerComparison& comparison);

// Writes the differences to standard output in the form `output` names and puts them into
// `report`. Standard output that does not take them all (a full disk, a closed pipe) is a
// failure: a script keeping them must not get a part. Tells it on stderr, records the end in
// `report` and returns its exit status; nothing when they were written.
std::optional<int> PrintDifferences(const TLedgerComparison& comparison,
                                    const TComparisonOutput& output, TRunReport& report);
