// The session's reads of declared lookups: the read cache by typed key, what drops it, and the
// prefetch of a window's lookups by key sets. Private to the session (TkqDECoder.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/db/TDatabase.h"
#include "host/db/TQueryTemplate.h"
#include "host/db/TReadCache.h"
#include "platform/TDataSet.h"

// Invariant: a kept result is what its lookup returned when it was read, and every statement
// since was a declared lookup, one of the open pass's own texts (its source select; its delete,
// which drops what is kept but not what is on its way, as it deletes only rows of the pass's
// own kind, which nothing sent apart reads), or an insert of the pass's own rows
// whose values differ from the result's keys in a column where equality means the same bytes
// (trailing blanks aside) or into a table the lookup does not read, where those inserts reach
// no further than their rows (WritesReachFurther). Any other statement drops everything kept,
// and whatever was on its way is thrown away when it comes.
class TSessionReads {
 public:
  TSessionReads(TDatabase& database, const std::function<void(const std::string&)>& trace);
  ~TSessionReads();

  static size_t MaxCachedBytes() { return TReadCache::kMaxBytes; }

  void Declare(std::span<const TQueryTemplate* const> lookups);
  void DeclarePassInsert(std::string head, std::vector<std::string> columns);
  void BeginPass(const TPassTables& tables, std::vector<std::string> own);
  void EndPass();

  void SetEnabled(bool enabled);
  void Drop();
  // Before `statement` (as given, not adapted) is executed.
  void BeforeWrite(const std::string& statement);
  // Opens `statement` (as given), from memory where it can; traced.
  std::unique_ptr<TDataSet> Open(const std::string& statement);
  void ReadAhead(const std::vector<std::string>& statements);
  void SendAhead(const std::vector<std::string>& statements);
  void CollectAhead();
  bool ReadsAhead() const;
  void SetKeySetReads(bool enabled) { FKeySets = enabled; }

  int64_t AnsweredFromMemory() const { return FAnsweredFromMemory; }
  size_t CachedResults() const { return FCache ? FCache->Results() : 0; }
  size_t CachedBytes() const { return FCache ? FCache->Bytes() : 0; }

 private:
  // What a declared lookup is to the open pass, read once per pass.
  struct TLookupInPass {
    bool ReadsWritten = false;  // reads the table the pass writes
    // Its keys compared by "=" on columns where that means the same bytes and that the pass's
    // inserts give: the group an insert drops (TReadCache::DropGroup) is of these values.
    std::vector<size_t> GroupKeys;
    std::vector<size_t> InsertColumns;  // of each group key, in the insert's values
    std::optional<size_t> KindKey;      // the key on the pass's rows' column, among GroupKeys
  };
  struct TPass {
    TPassRows Rows;  // table and column in lower case
    std::vector<std::string> Own;
    bool Foreign = false;         // a statement not the pass's own ran since it began
    std::optional<bool> Reaches;  // WritesReachFurther, read when first needed
    // Inside a transaction of the caller's, where the passes before it wrote rows of their own
    // kinds that are not committed yet (TDatabase::PassInTransaction).
    bool InTransaction = false;
    std::optional<std::unordered_set<std::string>> ByteEqual;
    std::optional<size_t> KindColumn;  // the rows' column among the insert's
    std::unordered_map<const TQueryTemplate*, TLookupInPass> Lookups;
    // The declared lookups of the table the pass writes, each insert's to drop from.
    std::optional<std::vector<std::pair<const TQueryTemplate*, const TLookupInPass*>>> Written;
  };
  // One statement sent ahead: the keys it reads, in its key sets' order.
  struct TRead {
    const TQueryTemplate* Template = nullptr;
    std::vector<TLookupKey> Keys;
    bool KeySet = false;  // one statement for all Keys, else one per key
    std::vector<std::string> Statements;
  };

  void Trace(const std::string& statement, const char* mark = nullptr);
  // A statement that may have written anything: nothing kept survives it.
  void Foreign();
  bool Reaches();
  const TLookupInPass& InPass(const TQueryTemplate& lookup);
  std::string GroupOf(const TLookupKey& key);
  // Whether a result of `key` is worth keeping: false for one every insert of the pass drops.
  bool Keeps(const TLookupKey& key);
  // Whether `statement` is an insert of the pass's own rows; it drops what it could change.
  bool OwnInsert(const std::string& statement);
  bool OwnStatement(const std::string& statement) const;
  // The casts of `lookup`'s key columns, read once per run; null where they cannot be read.
  const std::vector<std::string>* KeyTypes(const TQueryTemplate& lookup);
  // The column types of `wanted` and of every other table the declared lookups read, those
  // not known yet, in one exchange where the backend reads ahead.
  void ReadColumnTypes(const std::vector<std::string>& wanted);
  // The reads of those of `statements` that are declared lookups, neither kept nor on their
  // way; `apart` leaves out those that could see the pass's writes not committed yet.
  std::vector<TRead> Wanted(const std::vector<std::string>& statements, bool apart);
  void Keep(const TRead& read, std::vector<std::unique_ptr<TDataSet>>& answers, size_t& next);
  bool MaySendApart();
  bool ReadsWrittenInTransaction(const TQueryTemplate& lookup) const;

  TDatabase& FDatabase;
  const std::function<void(const std::string&)>& FTrace;
  TTemplateMatcher FMatcher;
  std::vector<const TQueryTemplate*> FLookups;
  std::vector<std::string> FReadTables;  // of the declared lookups, lower case
  std::string FInsertHead;
  std::vector<std::string> FInsertColumns;
  std::unique_ptr<TReadCache> FCache;
  bool FKeySets = true;
  std::optional<TPass> FPass;
  // Counts the drops of everything kept: what was sent before the last one is not kept.
  uint64_t FGeneration = 0;
  bool FWroteSinceDrop = false;
  // The tables written in the caller's transaction so far (every pass's, lower case), whose
  // rows a connection apart would read as they were before it: no lookup of one goes apart.
  // A private copy is written under its table's name, so it is among them. Cleared by a pass
  // of its own.
  std::unordered_set<std::string> FWrittenInTransaction;
  // A pass inside a transaction of the caller's ran a statement not its own: what it wrote is
  // not committed, so no later pass of that transaction sends anything apart. Cleared by a
  // pass of its own.
  bool FForeignInTransaction = false;
  std::unordered_map<const TQueryTemplate*, std::optional<std::vector<std::string>>> FTypes;
  std::unordered_set<const TQueryTemplate*> FKeySetFailed;
  std::unordered_map<std::string, std::optional<std::unordered_map<std::string, std::string>>>
      FTableTypes;
  // What SendAhead sent and CollectAhead has not read yet.
  std::unique_ptr<TDatabase::TPendingAnswers> FPending;
  std::vector<TRead> FSent;
  std::unordered_set<std::string> FSentKeys;
  uint64_t FSentGeneration = 0;
  int64_t FAnsweredFromMemory = 0;
  // Reused, so a lookup answered from memory allocates little.
  TLookupKey FKey;
  std::string FKeyBytes;
  std::vector<std::string> FInsertValues;
};
