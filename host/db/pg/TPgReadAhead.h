// Selects a PostgreSQL connection sends before their turn, so that many lookups cost one round
// trip: read at once behind the writes on their way (Read), or sent now and read later (Send,
// Take) on a connection of their own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/db/pg/TPgResult.h"
#include "host/db/pg/TPgShapeReader.h"

class TPgConnection;

// States: idle, or sent (Send put the texts on their way, in parts each ending in a sync point;
// the connection is leased until Take). Invariants: a part fits into the socket's buffer
// (kStatements, kBytes), so sending it never waits for a server that waits for its answers to
// be read; inside a transaction a select's failure is taken by a savepoint, so the transaction
// goes on as if none had been sent; a result is given only for a select that ran to its end.
class TPgReadAhead {
 public:
  static constexpr size_t kStatements = 64;
  static constexpr size_t kBytes = 16 << 10;

  // Element i is selects[i]'s whole result, null where it failed or was not run. Raises only
  // for a posted write's failure (as Settle) or a lost connection.
  std::vector<TPgResult> Read(TPgConnection& connection, const std::vector<std::string>& selects);
  // On a connection with nothing else on its way and outside a transaction, or in a snapshot
  // reader's read-only one (where a select that fails aborts it: the rest give no result).
  void Send(TPgConnection& connection, const std::vector<std::string>& selects);
  // What Send sent, as Read gives it; raises nothing.
  std::vector<TPgResult> Take(TPgConnection& connection);

 private:
  // One part of Read: selects [begin, end) of `all` into `results`; false when the rest is not
  // to be read ahead (a failed transaction, a lost connection, a write run again).
  bool ReadPart(TPgConnection& connection, const std::vector<std::string>& all, size_t begin,
                size_t end, std::vector<TPgResult>& results);

  // A shape new to the connection, prepared in the same round trip as the selects that bring
  // it, behind them: they run as text this time, and it prepared the next.
  struct TPrepare {
    std::string Shape;
    size_t Parameters = 0;
    std::string Name;
  };
  static std::vector<TPrepare> NewShapes(TPgConnection& connection,
                                         const std::vector<TPgShape>& shapes);
  static void SendPrepares(TPgConnection& connection, const std::vector<TPrepare>& preparing,
                           const std::string& shown);
  // Reads their results; false when one failed (inside a transaction it aborted it then).
  static bool TakePrepares(TPgConnection& connection, std::vector<TPrepare>& preparing);

  // What Send sent and Take is still to read: the texts, where each part ends, and the shapes
  // the last part prepares.
  std::vector<std::string> FSent;
  std::vector<size_t> FEnds;
  std::vector<TPrepare> FPreparing;
};
