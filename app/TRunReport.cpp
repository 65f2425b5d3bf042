// Writing the run report as one JSON document.
#include "app/TRunReport.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/TExitStatus.h"
#include "app/TLedgerComparison.h"
#include "host/db/ServerTarget.h"

namespace {

using json = nlohmann::ordered_json;

// ISO 8601 in UTC with milliseconds. gmtime_r fills a local buffer, so no static one is shared.
std::string UtcTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  // Adding 1000 and dropping the first digit keeps leading zeros: 7 ms becomes "1007", then "007".
  return std::string(text, length) + '.' + std::to_string(1000 + millis).substr(1) + 'Z';
}

const char* StateName(TPassRecord::TState state) {
  switch (state) {
    case TPassRecord::TState::NotRun:
      return "not run";
    case TPassRecord::TState::Done:
      return "done";
    case TPassRecord::TState::Failed:
      return "failed";
  }
  return "";
}

json TextOrNull(const std::string& text) {
  // A default json value is null, so a text that was never set can be told from a real one.
  return text.empty() ? json() : json(text);
}

}  // namespace

TRunReport::TRunReport(const std::string& path, const std::string& command)
    : FPath(path), FCommand(command), FStarted(std::chrono::system_clock::now()) {
  if (path.empty()) return;
  // Opened and emptied at construction, so a path that cannot be written stops the command before
  // it does its work.
  FOut.open(path, std::ios::out | std::ios::trunc);
  if (!FOut) {
    // Saved at once, since building the message could change errno.
    const int error = errno;
    throw std::runtime_error("cannot write the run report " + path + ": " + std::strerror(error));
  }
}

void TRunReport::SetTarget(const std::string& target) {
  // The full target is kept only to scrub the cause in Write; the report's database field gets the
  // form from ShownTarget.
  FTarget = target;
  FDatabase = ShownTarget(target);
}

void TRunReport::SetRange(const std::string& from, const std::string& to) {
  FFrom = from;
  FTo = to;
}

void TRunReport::SetComparison(const TLedgerComparison& comparison) {
  json kinds = json::array();
  for (const TLedgerComparison::TKind& kind : comparison.Kinds) {
    kinds.push_back({{"kind", kind.Kind},
                     {"unchanged", kind.Unchanged},
                     {"added", kind.AddedCount},
                     {"removed", kind.RemovedCount},
                     {"changed", kind.ChangedCount}});
  }
  // Held as JSON text until Write parses it back. An empty text means no comparison was set, and
  // the report then has no such key.
  FComparison = kinds.dump();
}

void TRunReport::SetRepair(int64_t removed, int64_t added, int64_t changed, double lockSeconds) {
  // Stored as text in the same way as the comparison.
  FRepair = json{{"removed", removed},
                 {"added", added},
                 {"changed", changed},
                 {"lockSeconds", lockSeconds}}
                .dump();
}

void TRunReport::SetOutcome(const std::string& outcome, int status, const std::string& cause) {
  FOutcome = outcome;
  FStatus = status;
  FCause = cause;
}

void TRunReport::Write() {
  if (!Wanted()) return;
  json passes = json::array();
  for (const TPassRecord& pass : FPasses) {
    json record{{"kind", pass.Kind}, {"caption", pass.Caption}, {"state", StateName(pass.State)}};
    // An uncounted delete is written as null, while a negative Kept leaves its key out altogether.
    record["deleted"] = pass.Deleted >= 0 ? json(pass.Deleted) : json();
    record["rows"] = pass.Rows;
    record["written"] = pass.Written;
    if (pass.Kept >= 0) record["kept"] = pass.Kept;
    record["seconds"] = pass.Seconds;
    passes.push_back(std::move(record));
  }
  json document{
      {"command", FCommand},
      {"database", TextOrNull(FDatabase)},
      {"from", FFrom ? json(*FFrom) : json()},
      {"to", FTo ? json(*FTo) : json()},
      {"kinds", FKinds},
      {"user", TextOrNull(FUser)},
      {"started", UtcTime(FStarted)},
      {"ended", UtcTime(std::chrono::system_clock::now())},
      {"passes", std::move(passes)},
      {"message", TextOrNull(FMessage)},
      {"outcome", FOutcome},
      {"exitStatus", FStatus},
      // A message may quote the target; its password stays out of the file all the same.
      {"cause", TextOrNull(FTarget.empty() ? FCause : ScrubTarget(FCause, FTarget))},
  };
  if (!FComparison.empty()) document["comparison"] = json::parse(FComparison);
  if (!FRepair.empty()) document["repair"] = json::parse(FRepair);
  // Invalid UTF-8 in a cause (a database's message) is replaced rather than stopping the report.
  FOut << document.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
  // Closed before the check because buffered output may fail only when it is flushed, for instance
  // on a full disk.
  FOut.close();
  if (!FOut) throw std::runtime_error("cannot write the run report " + FPath);
}

int RunReported(TRunReport& report, const std::function<int()>& command) {
  int status = ExitFailed;
  try {
    status = command();
  } catch (const std::exception& error) {
    // Replaces any outcome the command had set before it threw.
    report.SetOutcome("error", ExitFailed, error.what());
    // A second failure here is only told on stderr; letting it out would hide the command's own
    // error from the caller.
    try {
      report.Write();
    } catch (const std::exception& writing) {
      std::cerr << "erphost: " << writing.what() << '\n';
    }
    // Rethrows the command's exception, not the one from writing, whose handler has ended by now.
    throw;
  }
  // Here a report that cannot be written does throw, and the command's status is not returned.
  report.Write();
  return status;
}
