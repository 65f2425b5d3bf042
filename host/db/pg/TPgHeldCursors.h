// The cursors a PostgreSQL connection reads selects through inside a transaction, where it
// cannot stream one, and those of them held past a commit.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

// States of a cursor: open in its transaction (gone when it ends), held in the transaction
// (declared "with hold" while HoldCursors is set), held past its commit (open until closed),
// given up (to be closed before the next cursor is declared). Invariants: a cursor given up is
// closed only while it still exists (its generation's transaction lasts, or it is held past a
// commit); the generation changes whenever a transaction begins or ends.
class TPgHeldCursors {
 public:
  // The statements that close the cursors given up, declare a new one over `select` and fetch
  // its first `rows` rows; `name` is the new cursor's.
  std::vector<std::string> Open(const std::string& select, int rows, std::string* name);
  int Generation() const { return FGeneration; }
  // `inTransaction`: the connection is still inside a transaction.
  void CloseLater(std::string name, int generation, bool inTransaction);
  // A transaction began or ended: its cursors are gone, but those held past a commit.
  void Forget();
  // Cursors declared from now on in this transaction are held past its commit.
  void Hold() { FHolding = true; }
  // The transaction ended: committed, its held cursors stay until closed; else they are gone.
  void EndHeld(bool committed);

 private:
  int FCount = 0;
  int FGeneration = 0;
  std::vector<std::string> FToClose;
  bool FHolding = false;
  std::vector<std::string> FHeldInTransaction;  // declared with hold in the open transaction
  std::unordered_set<std::string> FHeld;        // held past a commit, not closed yet
};
