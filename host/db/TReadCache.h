// The answers to one run's selects of tables that the run does not write, kept in memory so that
// a repeated select is answered without the database.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "host/db/TDatabase.h"
#include "host/db/TKeptRows.h"
#include "host/db/TStatementAccess.h"
#include "platform/TDataSet.h"

class TReadCache {
 public:
  // At most this many results are kept, the least recently used dropped first...
  static constexpr size_t kMaxResults = 10000;
  // ...and at most this much memory...
  static constexpr size_t kMaxBytes = 4 << 20;
  // ...and none larger than this (the rest of such a select is read from the database).
  static constexpr size_t kMaxResultBytes = 64 << 10;

  // The database is asked once per run which tables its views, triggers, rules and cascading
  // keys involve: a run that reads or writes one of them keeps nothing from then on.
  explicit TReadCache(TDatabase& database) : FDatabase(database) {}

  // Whether the answer to a statement of this access may come from, or go into, memory.
  bool MayKeep(const TStatementAccess& access);
  // Whether a select of this access may be read before its turn: the tables it reads are not
  // reached through views, triggers or rules (those of a table the run writes as well).
  bool MayReadAhead(const TStatementAccess& access);
  // Whether an answer to `sql` is kept (nothing else changes).
  bool Has(const std::string& sql) const { return FIndex.contains(sql); }
  // The kept answer, or null when the database must answer.
  std::unique_ptr<TDataSet> Find(const std::string& sql);
  // Reads the live answer into memory (when it is small enough) and gives its rows back.
  std::unique_ptr<TDataSet> Keep(const std::string& sql, const TStatementAccess& access,
                                 std::unique_ptr<TDataSet> live);
  // Before a statement that is not a plain select: what it may write is no longer kept, nor
  // kept again in this run.
  void BeforeStatement(const TStatementAccess& access);
  // The run ended: nothing kept survives it.
  void Clear();

  size_t Results() const { return FIndex.size(); }
  size_t Bytes() const { return FBytes; }

 private:
  struct TResult {
    std::string Sql;
    std::shared_ptr<const TKeptRows> Rows;
    std::vector<std::string> Names;
  };

  void ReadIndirection();
  // Nothing kept, nor kept again in this run.
  void Stop();
  void Drop(std::list<TResult>::iterator result);

  TDatabase& FDatabase;
  std::list<TResult> FResults;  // most recently used first
  // Keyed by each result's own text, which stays in place in its list node.
  std::unordered_map<std::string_view, std::list<TResult>::iterator> FIndex;
  size_t FBytes = 0;
  std::unordered_set<std::string> FWritten;
  // An unknown statement may have written anything: nothing is kept for the rest of the run.
  bool FStopped = false;
  // Read at the run's first select that could be kept: the tables (and views) that a statement
  // may reach, or be reached through, without naming them.
  std::unordered_set<std::string> FIndirect;
  bool FIndirectionRead = false;
};
