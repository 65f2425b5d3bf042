// Reading erphost's statement trace back: marks, escaped line breaks, the ledger's writes.
#include "bench/StatementTrace.h"

#include <fstream>
#include <stdexcept>

#include "host/db/TSqlScanner.h"

// Turns the lines of a statement trace back into SQL and recognises writes to one table.
// ReadStatementTrace reads the file line by line, has ReadTraceLine strip the mark and restore
// line breaks, and keeps the statements whose origin the selection does not leave out.
// LedgerWriteOf stands apart and looks only at the first words of a statement.
TTracedStatement ReadTraceLine(std::string_view line) {
  TTracedStatement traced;
  if (line.ends_with(kTraceFromMemoryMark)) {
    traced.Origin = TTraceOrigin::FromMemory;
    line.remove_suffix(kTraceFromMemoryMark.size());
  } else if (line.ends_with(kTraceReadAheadMark)) {
    traced.Origin = TTraceOrigin::ReadAhead;
    line.remove_suffix(kTraceReadAheadMark.size());
  }
  traced.Sql.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    // The four characters a\nb become a, a line break and b: `++i` steps onto the letter, so the
    // loop does not copy it again. A backslash ending the line is kept.
    if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == 'n' || line[i + 1] == 'r')) {
      traced.Sql += line[++i] == 'n' ? '\n' : '\r';
    } else {
      traced.Sql += line[i];
    }
  }
  return traced;
}

std::vector<std::string> ReadStatementTrace(const std::string& path, TReplaySelection selection) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the statement trace " + path);
  // The one origin to skip; the other two are kept.
  const TTraceOrigin left = selection == TReplaySelection::ReachedDatabase
                                ? TTraceOrigin::FromMemory
                                : TTraceOrigin::ReadAhead;
  std::vector<std::string> statements;
  for (std::string line; std::getline(in, line);) {
    TTracedStatement traced = ReadTraceLine(line);
    if (traced.Origin != left) statements.push_back(std::move(traced.Sql));
  }
  // The end of the file also stops getline, but only a real read error sets the bad state.
  if (in.bad()) throw std::runtime_error("cannot read the statement trace " + path);
  return statements;
}

TLedgerWrite LedgerWriteOf(std::string_view sql) {
  size_t at = 0;
  const std::string verb = SqlWordAt(sql, at);
  const bool deletes = verb == "delete";
  if (!deletes && verb != "insert") return TLedgerWrite::None;
  // "delete JSKKCA" reaches a trace as "delete from JSKKCA"; both are read here.
  std::string word = SqlWordAt(sql, at);
  if (word == (deletes ? "from" : "into")) word = SqlWordAt(sql, at);
  if (word != "jskkca") return TLedgerWrite::None;
  return deletes ? TLedgerWrite::Delete : TLedgerWrite::Insert;
}
