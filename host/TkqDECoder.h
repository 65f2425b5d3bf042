// The session: every statement of the job runs through it; it knows the user and the launch.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/db/TAheadAnswers.h"
#include "host/db/TDatabase.h"
#include "host/db/TReadCache.h"
#include "host/db/TStatementShapes.h"
#include "platform/TDataSet.h"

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
  void SetTrace(std::function<void(const std::string&)> trace) { FTrace = std::move(trace); }
  static constexpr const char* kFromMemoryMark = " -- from memory";
  // A select sent to the database ahead of its turn (ReadAhead) is traced when it is sent,
  // with this at its end; its turn is then traced as answered from memory.
  static constexpr const char* kReadAheadMark = " -- read ahead";
  TDatabase& Database() { return *FDatabase; }

  // Selects of tables that the run has not written are answered from memory after their first
  // time, until DropReadCache. Off unless asked for.
  void SetReadCache(bool enabled);
  // Forgets what was read, so that nothing read in one run answers a statement of the next.
  void DropReadCache();
  // Selects the job is about to open, read in one exchange where the database gains from it
  // (a server), so that their turns are answered from memory. Only where the read cache is on,
  // and only what it could answer itself, or a lookup of a table the run writes by terms that
  // tell which inserts it could see (TAheadAnswers). Raises only as an Open would for a write
  // still on its way; a select that fails here is opened again in its turn.
  void ReadAhead(const std::vector<std::string>& statements);
  // As ReadAhead, sent now apart from the writes and kept only when CollectAhead reads them, if
  // no write in between could have changed them: the job works on while the database answers.
  // A lookup of a table the run writes goes only where none of the writes not committed yet is
  // a row it can select (TAheadAnswers::UnseenByUncommitted). A second sending collects the
  // first.
  void SendAhead(const std::vector<std::string>& statements);
  void CollectAhead();
  // Whether ReadAhead can gain anything: the read cache is on and the database is a server.
  bool ReadsAhead() const;
  // The selects ReadAhead sent.
  int64_t ReadAheadSent() const { return FReadAheadSent; }
  // The statements the job issued, and how many of them memory answered.
  int64_t Statements() const { return FStatements; }
  int64_t AnsweredFromMemory() const { return FAnsweredFromMemory; }
  const TReadCache* ReadCache() const { return FReadCache.get(); }

 private:
  // The terms of a lookup of a table the run writes that may be read ahead (held by FAhead),
  // the table's byte-equal columns read once; nullopt for any other.
  std::optional<TLiteralEqualities> WrittenLookup(const std::string& sql,
                                                  const TStatementAccess& access);
  // Whether `select` asks for rows none of which the open pass writes or deletes: a term of a
  // byte-equal column other than the value all of the pass's rows have there.
  bool OutsidePassRows(const TLiteralEqualities& select, const TDatabase::TPassRows& rows) const;

  std::unique_ptr<TDatabase> FDatabase;
  std::string FUserId;
  std::map<std::string, std::string> FLaunchParameters;
  std::function<void(const std::string&)> FTrace;
  std::unique_ptr<TReadCache> FReadCache;
  // What the read cache asks of every statement that memory does not answer.
  TStatementShapes FShapes;
  int64_t FStatements = 0;
  int64_t FAnsweredFromMemory = 0;
  TAheadAnswers FAhead;
  // Hashes of the texts ReadAhead was given since the last statement that may drop answers, as
  // given. Two texts of one hash only cost the second its reading ahead: it is opened in its turn.
  std::unordered_set<size_t> FAskedAhead;
  static constexpr size_t kMaxAskedAhead = 4096;
  // What SendAhead sent and CollectAhead has not read yet.
  struct TSent {
    std::string Sql;
    TStatementAccess Access;
    bool Ledger = false;  // held by FAhead until it comes, else for the read cache
  };
  std::vector<TSent> FSent;
  std::unique_ptr<TDatabase::TPendingAnswers> FPending;
  int64_t FReadAheadSent = 0;
};
