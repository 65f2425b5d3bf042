// Writing the run report as one JSON document.
#include "app/report/TRunReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/check/TLedgerComparison.h"
#include "app/cli/EUsageError.h"
#include "app/cli/TOptions.h"
#include "app/history/HistorySettings.h"
#include "app/history/HistoryTarget.h"
#include "app/history/RunHistory.h"
#include "app/run/TExitStatus.h"
#include "app/run/TStopSignals.h"
#include "host/db/ServerTarget.h"
#include "platform/FileWrites.h"

namespace {

using json = nlohmann::ordered_json;

std::string UtcTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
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
  return text.empty() ? json() : json(text);
}

[[noreturn]] void Refuse(const std::string& path, int error) {
  throw std::runtime_error("cannot write the run report " + path + ": " + std::strerror(error));
}

// Whatever exists at `path` and is not a regular file (a terminal, /dev/stdout, a pipe) is
// written in place: renaming over it would replace the device's name with a file.
bool WrittenInPlace(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

// A file of a name no other process or report uses, in the folder of `path`, so that the rename
// stays within one file system; its descriptor, or -1 with errno set.
int CreateBeside(const std::string& path, std::string& created) {
  static int counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    created = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    // 0666 under the umask, as a report written in place was made.
    const int fd =
        open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd != -1 || errno != EEXIST) return fd;
  }
  return -1;
}

void WriteInPlace(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd == -1) Refuse(path, errno);
  const bool written = WriteAll(fd, text);
  const int error = errno;
  close(fd);
  if (!written) Refuse(path, error);
}

void WriteWhole(const std::string& path, const std::string& text) {
  if (WrittenInPlace(path)) return WriteInPlace(path, text);
  std::string temporary;
  const int fd = CreateBeside(path, temporary);
  if (fd == -1) Refuse(path, errno);
  // On disk before the rename, so that a crash after it finds the whole report, not an empty one.
  bool written = WriteAll(fd, text) && fsync(fd) == 0;
  int error = errno;
  written = close(fd) == 0 && written;
  if (written && rename(temporary.c_str(), path.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(temporary.c_str());
    Refuse(path, error);
  }
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  SyncFolder(folder.string());
}

void KeepInHistory(const std::string& document, std::chrono::system_clock::time_point started) {
  const THistorySettings settings = HistorySettings();
  if (!settings.Problem.empty()) std::cerr << "erphost: warning: " << settings.Problem << '\n';
  if (!settings.Keeps()) return;
  try {
    KeepRun(settings, document, started, std::chrono::system_clock::now());
  } catch (const std::exception& error) {
    // The run's own end stands: the history only tells of it.
    std::cerr << "erphost: warning: " << error.what() << '\n';
  }
}

}  // namespace

TRunReport::TRunReport(const std::string& path, const std::string& command)
    : FKeptInHistory(HistorySettings().Keeps()),
      FPath(path),
      FCommand(command),
      FStarted(std::chrono::system_clock::now()) {
  if (path.empty() || WrittenInPlace(path)) return;
  if (std::error_code error; std::filesystem::is_directory(path, error)) Refuse(path, EISDIR);
  // A report that exists but may not be written is refused as opening it for writing would be.
  if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0) Refuse(path, errno);
  std::string temporary;
  const int fd = CreateBeside(path, temporary);
  if (fd == -1) Refuse(path, errno);
  close(fd);
  unlink(temporary.c_str());
}

void TRunReport::SetTarget(const std::string& target) {
  FTarget = ReadTarget(target);
  FDatabase = FTarget.Shown;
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
  FComparison = kinds.dump();
}

void TRunReport::SetRepair(int64_t removed, int64_t added, int64_t changed, double lockSeconds) {
  FRepair = json{{"removed", removed},
                 {"added", added},
                 {"changed", changed},
                 {"lockSeconds", lockSeconds}}
                .dump();
}

void TRunReport::SetAsked(const TOptions& options) {
  SetTarget(options.Db);
  // The open months are known once the database is read; a launch's range is its parameters.
  if (!options.OpenMonths && options.Command != "launch") SetRange(options.From, options.To);
  SetKinds(options.Kinds);
}

void TRunReport::SetOutcome(const std::string& outcome, int status, const std::string& cause) {
  FOutcome = outcome;
  FStatus = status;
  FCause = cause;
}

std::string TRunReport::Document() const {
  // check and repair run the passes into a private copy: the ledger lost and got no row of it.
  const bool computed = FCommand == "check" || FCommand == "repair" || FAsRepair;
  json passes = json::array();
  for (const TPassRecord& pass : FPasses) {
    json record{{"kind", pass.Kind}, {"caption", pass.Caption}, {"state", StateName(pass.State)}};
    if (!computed) record["deleted"] = pass.Deleted >= 0 ? json(pass.Deleted) : json();
    record["rows"] = pass.Rows;
    record[computed ? "computed" : "written"] = pass.Written;
    if (pass.Kept >= 0 && !computed) record["kept"] = pass.Kept;
    record["seconds"] = pass.Seconds;
    passes.push_back(std::move(record));
  }
  json document{
      {"command", FCommand},
      {"database", TextOrNull(FDatabase)},
      {"target", TextOrNull(HistoryTarget(FTarget))},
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
      {"cause", TextOrNull(FTarget.Text.empty() ? FCause : ScrubTarget(FCause, FTarget))},
  };
  if (FAsRepair) document["asRepair"] = true;
  if (FOpenMonthsAfter) {
    document["openMonths"] = {{"closingYearMonth", TextOrNull(*FOpenMonthsAfter)}};
  }
  if (!FComparison.empty()) document["comparison"] = json::parse(FComparison);
  if (!FRepair.empty()) document["repair"] = json::parse(FRepair);
  // Invalid UTF-8 in a cause (a database's message) is replaced rather than stopping the report.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + '\n';
}

void TRunReport::Write() {
  const std::string document = Document();
  if (FKeptInHistory) {
    FKeptInHistory = false;
    KeepInHistory(document, FStarted);
  }
  if (!Wanted()) return;
  WriteWhole(FPath, document);
  FWritten = true;
}

int RunReported(TRunReport& report, const std::function<int()>& command) {
  int status = ExitFailed;
  try {
    status = command();
  } catch (const EUsageError& error) {
    report.SetOutcome("usage", ExitUsage, error.what());
    try {
      report.Write();
    } catch (const std::exception& writing) {
      std::cerr << "erphost: " << writing.what() << '\n';
    }
    throw;
  } catch (const std::exception& error) {
    // A stop asked for before the run got going ends as a stop, not as an error of erphost.
    const int interrupted = InterruptedStatus();
    report.SetOutcome(interrupted ? "interrupted" : "error", interrupted ? interrupted : ExitFailed,
                      error.what());
    try {
      report.Write();
    } catch (const std::exception& writing) {
      std::cerr << "erphost: " << writing.what() << '\n';
    }
    if (!interrupted) throw;
    std::cerr << "erphost: " << error.what() << '\n';
    return interrupted;
  }
  try {
    report.Write();
  } catch (const std::exception& writing) {
    std::cerr << "erphost: " << writing.what() << '\n';
    // A run that failed or was refused keeps its status; a success without its report is told
    // apart from both, since what it did is done.
    if (status != ExitDone && !(report.Command() == "check" && status == ExitDiffers)) {
      return status;
    }
    std::cerr << (report.Command() == "check"
                      ? "erphost: the check finished and changed nothing, but its report was not "
                        "written\n"
                      : "erphost: the run finished and the ledger was written, but the run's "
                        "report was not\n");
    return ExitReportLost;
  }
  return status;
}
