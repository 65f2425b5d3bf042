// Cursors of a PostgreSQL connection: declared, held past commits, closed when given up.
#include "host/db/pg/TPgHeldCursors.h"

// Tracks which cursors still exist on the server, so that Open closes given-up ones before
// declaring the next. At a commit EndHeld must precede Forget, or a held cursor given up earlier
// leaves FToClose and stays open.
std::vector<std::string> TPgHeldCursors::Open(const std::string& select, int rows,
                                              std::string* name) {
  *name = "varnex_cursor_" + std::to_string(++FCount);
  std::vector<std::string> batch;
  for (const std::string& given : FToClose) {
    batch.push_back("close " + given);
    FHeld.erase(given);
  }
  FToClose.clear();
  batch.push_back("declare " + *name +
                  (FHolding ? " no scroll cursor with hold for " : " no scroll cursor for ") +
                  select);
  if (FHolding) FHeldInTransaction.push_back(*name);
  batch.push_back("fetch " + std::to_string(rows) + " from " + *name);
  return batch;
}

void TPgHeldCursors::CloseLater(std::string name, int generation, bool inTransaction) {
  // A cursor gone with its transaction is skipped, because closing an unknown name fails and
  // aborts the current transaction.
  if (FHeld.contains(name) || (generation == FGeneration && inTransaction))
    FToClose.push_back(std::move(name));
}

void TPgHeldCursors::Forget() {
  std::erase_if(FToClose, [this](const std::string& name) { return !FHeld.contains(name); });
  // A cursor opened under generation 3 no longer matches 4, so CloseLater then queues it only if
  // held.
  ++FGeneration;
}

void TPgHeldCursors::EndHeld(bool committed) {
  if (committed) FHeld.insert(FHeldInTransaction.begin(), FHeldInTransaction.end());
  FHeldInTransaction.clear();
  FHolding = false;
}
