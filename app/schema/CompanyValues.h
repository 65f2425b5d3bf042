// The company-wide values every row of a run needs, checked before a run.
#pragma once

class TDatabase;

// Raises EDatabaseError naming the table, column and value when one of the company's values
// that the passes read for every row cannot be used: the decimals of costs and amounts
// (QZLCAA.CAA011, CAA013, integers) or the last closing date (QZLCBA.CBA003, a calendar day or
// empty). A run would otherwise delete a whole range and fail at its first row; this check runs
// before the first delete instead. Reads the first row of each table, as the passes do, on
// `database` directly: nothing reaches a session's trace or read cache.
void CheckCompanyValues(TDatabase& database);
