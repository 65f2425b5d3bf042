// The session: every statement of the job runs through it; it knows the user and the launch.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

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
  TDatabase& Database() { return *FDatabase; }

  // Selects of tables that the run has not written are answered from memory after their first
  // time, until DropReadCache. Off unless asked for.
  void SetReadCache(bool enabled);
  // Forgets what was read, so that nothing read in one run answers a statement of the next.
  void DropReadCache();
  // The statements the job issued, and how many of them memory answered.
  int64_t Statements() const { return FStatements; }
  int64_t AnsweredFromMemory() const { return FAnsweredFromMemory; }
  const TReadCache* ReadCache() const { return FReadCache.get(); }

 private:
  std::unique_ptr<TDatabase> FDatabase;
  std::string FUserId;
  std::map<std::string, std::string> FLaunchParameters;
  std::function<void(const std::string&)> FTrace;
  std::unique_ptr<TReadCache> FReadCache;
  // What the read cache asks of every statement that memory does not answer.
  TStatementShapes FShapes;
  int64_t FStatements = 0;
  int64_t FAnsweredFromMemory = 0;
};
