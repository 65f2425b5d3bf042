// The session: every statement of the job runs through it; it knows the user and the launch.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "host/db/TDatabase.h"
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
  // Every statement, after dialect adaptation, just before it runs.
  void SetTrace(std::function<void(const std::string&)> trace) { FTrace = std::move(trace); }
  TDatabase& Database() { return *FDatabase; }

 private:
  std::unique_ptr<TDatabase> FDatabase;
  std::string FUserId;
  std::map<std::string, std::string> FLaunchParameters;
  std::function<void(const std::string&)> FTrace;
};
