// The session: every statement of the job runs through it; it knows the user and the launch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/TDataSet.h"

class TDatabase;
struct TQueryTemplate;
struct TPassTables;

class TkqDECoder {
 public:
  explicit TkqDECoder(std::unique_ptr<TDatabase> database);
  ~TkqDECoder();

  // Executes one statement (dialect adapted); the result text is empty. Raises EDatabaseError.
  std::string GetSQLData(const std::string& statement, int mode);
  // Opens a select; the caller owns the data set. Raises EDatabaseError.
  std::unique_ptr<TDataSet> OpenQueryDataSet(const std::string& statement, int mode);
  // Node 1 key "ID": the user. Node 7 keys "CAA002", "CAA003": first row of QZLCAA;
  // "CBA002": first row of QZLCBA; read when asked, empty without a row. Other keys: empty.
  std::string GetInfo(int node, const std::string& key);
  // A launch parameter, empty when absent.
  std::string GetReceiveValue(const std::string& name) const;

  void SetUserId(std::string userId) { FUserId = std::move(userId); }
  void SetLaunchParameter(const std::string& name, std::string value);
  // Every statement, after dialect adaptation, just before it runs; one answered from the run's
  // memory carries kFromMemoryMark at its end.
  void SetTrace(std::function<void(const std::string&)> trace);
  static constexpr const char* kFromMemoryMark = " -- from memory";
  // A select sent to the database ahead of its turn (ReadAhead) is traced when it is sent,
  // with this at its end; its turn is then traced as answered from memory. One select may read
  // the keys of many turns of one lookup.
  static constexpr const char* kReadAheadMark = " -- read ahead";
  TDatabase& Database();

  // The lookups the job opens (TQueryTemplate.h), recognised by their texts: only these are
  // answered from memory or read ahead; any other statement goes to the database as it stands.
  // The session's own (GetInfo's) are declared already. Declarations must outlive the session.
  void DeclareLookups(std::span<const TQueryTemplate* const> lookups);
  // The form of a pass's own inserts: `head`, then one quoted literal per column of `columns`
  // (lower case), separated by ',', then ')'.
  void DeclarePassInsert(std::string head, std::vector<std::string> columns);

  // A pass through the session (TDatabase::BeginPass): `own` are its texts, beside its inserts,
  // that write nothing but the pass's rows (its delete, its source select). Inside the pass
  // those and its inserts of its own rows keep what is kept of the tables it does not write
  // and of its table's rows it cannot write; any other statement drops everything kept.
  void BeginPass(const TPassTables& tables, std::vector<std::string> own);
  void EndPass();
  void RollbackPass();
  bool InPass() const;
  // TDatabase::Flush.
  void Flush();

  // Declared lookups are answered from memory after their first time, until DropReadCache or a
  // write that could change them. Off unless asked for.
  void SetReadCache(bool enabled);
  // Forgets what was read, so that nothing read in one run answers a statement of the next.
  void DropReadCache();
  // Lookups the job is about to open, read in one exchange where the database gains from it (a
  // server), so that their turns are answered from memory: one select per declared lookup and
  // call, for all its keys at once (or one per text, SetKeySetReads). Only where the read cache
  // is on. On the connection of the session's transaction, if one is open, behind the writes
  // on their way. Raises only as an Open would for a write still on its way; a select that
  // fails here is opened again in its turn.
  void ReadAhead(const std::vector<std::string>& statements);
  // As ReadAhead, sent now apart from the writes and kept only when CollectAhead reads them, if
  // no write in between could have changed them: the job works on while the database answers.
  // Sends only what cannot see the writes not committed yet; the rest is left for ReadAhead. A
  // second sending collects the first.
  void SendAhead(const std::vector<std::string>& statements);
  void CollectAhead();
  // Whether ReadAhead can gain anything: the read cache is on and the database reads key sets.
  bool ReadsAhead() const;
  // Whether ReadAhead reads a lookup's keys in one select (the default) or one select per key.
  void SetKeySetReads(bool enabled);
  // The statements the job issued, and how many of them memory answered.
  int64_t Statements() const;
  int64_t AnsweredFromMemory() const;
  // What the read cache holds, and at most.
  size_t CachedResults() const;
  size_t CachedBytes() const;
  static size_t MaxCachedBytes();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  std::string FUserId;
  std::map<std::string, std::string> FLaunchParameters;
};
