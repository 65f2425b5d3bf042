// Reading erphost's statement trace (--trace-sql) back into the statements a replay runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/TkqDECoder.h"

// Where a traced statement was answered.
enum class TTraceOrigin {
  Database,    // sent to the database when the job issued it
  FromMemory,  // answered from memory: nothing reached the database
  ReadAhead,   // a select the host sent ahead of its use; the use is traced from memory later
};

struct TTracedStatement {
  std::string Sql;
  TTraceOrigin Origin = TTraceOrigin::Database;
};

// The marks the host puts at the end of a line.
inline constexpr std::string_view kTraceFromMemoryMark = TkqDECoder::kFromMemoryMark;
inline constexpr std::string_view kTraceReadAheadMark = TkqDECoder::kReadAheadMark;

// One line of a trace: its mark taken off and the line breaks the trace spells "\n" and "\r"
// put back. The trace does not escape a backslash itself, so a statement holding a backslash
// before an n or an r reads back with a line break there.
TTracedStatement ReadTraceLine(std::string_view line);

// Which statements of a trace a replay runs.
enum class TReplaySelection {
  // What reached the database: the statements sent when issued and those read ahead.
  ReachedDatabase,
  // What the job issued, each once: those sent and those memory answered (a select read ahead
  // is issued by the job only where it is traced from memory).
  IssuedByJob,
};

// The statements of the trace at `path`, in order; raises std::runtime_error when it cannot be
// read.
std::vector<std::string> ReadStatementTrace(const std::string& path, TReplaySelection selection);

// What a statement does to the ledger JSKKCA, the table whose rows a replay counts.
enum class TLedgerWrite { None, Delete, Insert };
TLedgerWrite LedgerWriteOf(std::string_view sql);
