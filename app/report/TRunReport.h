// The JSON report of one run of erphost: what was asked, what each pass did, how it ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/report/TPassRecord.h"
#include "host/db/ServerTarget.h"

struct TLedgerComparison;
struct TOptions;

class TRunReport {
 public:
  // Tries at once that a file can be made beside `path`, so that a report that cannot be
  // written stops the command before it runs (raises std::runtime_error naming the file); an
  // empty path writes nothing. The file at `path` is left as it is until Write.
  TRunReport(const std::string& path, const std::string& command);

  bool Wanted() const { return !FPath.empty(); }
  // The run is kept, in a file asked for or in the history of runs: its passes are to be
  // recorded.
  bool Recorded() const { return Wanted() || FKeptInHistory; }

  // The database as TDatabase::Describe() shows it; until then the target as given, with a
  // password masked.
  void SetDatabase(const std::string& described) { FDatabase = described; }
  void SetTarget(const std::string& target);
  void SetRange(const std::string& from, const std::string& to);
  void SetKinds(const std::vector<std::string>& kinds) { FKinds = kinds; }
  // --open-months: the range was the open months after `closing` (yyyymm; empty: none recorded).
  void SetOpenMonths(const std::string& closing) { FOpenMonthsAfter = closing; }
  // launch --repair: its passes computed into a private copy, as a repair's are.
  void SetAsRepair() { FAsRepair = true; }
  // What a command over a range asks for: the target, the range and the kinds.
  void SetAsked(const TOptions& options);
  void SetUser(const std::string& user) { FUser = user; }
  void SetPasses(const std::vector<TPassRecord>& passes) { FPasses = passes; }
  void SetMessage(const std::string& id) { FMessage = id; }
  void SetComparison(const TLedgerComparison& comparison);
  // repair: the rows it removed, added and changed, and how long it held the ledger's lock.
  void SetRepair(int64_t removed, int64_t added, int64_t changed, double lockSeconds);
  // How the command ended: "done", "failed", "refused", "same", "differs", "interrupted",
  // "usage" or "error", its exit status, and the cause of a failure (empty when none).
  void SetOutcome(const std::string& outcome, int status, const std::string& cause = {});

  // The report as one JSON document, ended by a newline.
  std::string Document() const;
  // Keeps the document in the history of runs (app/history), a history that cannot be written
  // told on stderr as a warning and nothing more; then writes it whole into a new file beside
  // the report and renames it over the report, so that the report is at any moment the previous
  // one or this one, never a part (a special file such as /dev/stdout is written in place).
  // Raises std::runtime_error when the file cannot be written, the previous report then left as
  // it was.
  void Write();
  bool Written() const { return FWritten; }
  const std::string& Command() const { return FCommand; }

 private:
  bool FWritten = false;
  bool FKeptInHistory = false;  // to be kept; false once it is
  bool FAsRepair = false;
  // Read once: what the report shows of the target and what it hides in a cause.
  TServerTarget FTarget;
  std::string FPath, FCommand, FDatabase, FUser, FMessage, FOutcome, FCause;
  std::optional<std::string> FFrom, FTo;
  std::optional<std::string> FOpenMonthsAfter;
  std::vector<std::string> FKinds;
  std::vector<TPassRecord> FPasses;
  std::string FComparison;  // serialised already, or empty
  std::string FRepair;      // serialised already, or empty
  int FStatus = -1;
  std::chrono::system_clock::time_point FStarted;
};

// Runs `command` and writes the report whatever its end: an EUsageError is recorded as the
// outcome "usage", another exception as "error", with its message as the cause, and raised
// again. A report that cannot be written after a run that succeeded (a check that finished)
// gives ExitReportLost; any other status stands.
int RunReported(TRunReport& report, const std::function<int()>& command);
