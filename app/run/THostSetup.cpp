// Setting up THostApplication for one run of the plug-in.
#include "app/run/THostSetup.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "app/cli/OutputPath.h"
#include "app/schema/CompanyValues.h"
#include "app/schema/JobSchema.h"
#include "host/RunInterruption.h"
#include "host/THostApplication.h"
#include "host/TestHoldPoint.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"
#include "platform/EDatabaseError.h"

std::string ChooseLoginName(uid_t uid, const char* sudoUser, const char* login) {
  // Through sudo the process is root's, but the person is the one who called sudo.
  if (uid == 0 && sudoUser != nullptr && *sudoUser != '\0') return sudoUser;
  if (login != nullptr && *login != '\0') return login;
  if (const passwd* entry = getpwuid(uid); entry != nullptr && entry->pw_name != nullptr) {
    return entry->pw_name;
  }
  return std::to_string(uid);
}

std::string LoginName() {
  return ChooseLoginName(getuid(), std::getenv("SUDO_USER"), getlogin());
}

std::string StoppedComputing(int signal) {
  return "stopped by " + SignalName(signal) + " while computing what a re-post would write";
}

THostSetup::THostSetup(const std::string& db, const std::string& user, TFrontEnd& frontEnd,
                       const TRunGuardOptions* guard, TOpenMode mode)
    : FDb(db) {
  const std::string userId = user.empty() ? LoginName() : user;
  std::unique_ptr<TDatabase> database = OpenDatabase(db, mode);
  // Before the session exists, so that the check stays out of the job's trace.
  CheckJobSchema(*database);
  CheckCompanyValues(*database);
  THostApplication& application = THostApplication::Instance();
  if (guard != nullptr) {
    TRunGuardOptions options = *guard;
    if (options.User.empty()) options.User = userId;
    std::unique_ptr<TLedgerLock> lock = database->LedgerLock();
    auto guarded =
        std::make_unique<TRunGuard>(std::move(database), std::move(lock), std::move(options));
    FGuard = guarded.get();
    database = std::move(guarded);
  }
  auto session = std::make_unique<TkqDECoder>(std::move(database));
  session->SetUserId(userId);
  application.SetSession(std::move(session));
  application.SetFrontEnd(&frontEnd);
}

THostSetup::~THostSetup() {
  THostApplication::Instance().Reset();
}

TkqDECoder& THostSetup::Session() const {
  return THostApplication::Instance().Session();
}

bool THostSetup::FlushSession() {
  try {
    THostApplication::Instance().FlushSession();
    return true;
  } catch (const EDatabaseError& error) {
    // The run is over however far it got: its end is told the failure.
    THostApplication& application = THostApplication::Instance();
    application.LogError(error.what());
    application.EndRun();
    return false;
  }
}

void THostSetup::SetLaunchParameters(
    const std::vector<std::pair<std::string, std::string>>& params) {
  for (const auto& [name, value] : params) Session().SetLaunchParameter(name, value);
}

void THostSetup::TraceTo(const std::string& path) {
  RefuseDatabaseOutput("--trace-sql", path, FDb);
  FTrace.open(path, std::ios::out | std::ios::trunc);
  if (!FTrace) {
    const int error = errno;
    throw std::runtime_error("cannot write the statement trace " + path + ": " +
                             std::strerror(error));
  }
  FTracePath = path;
  InstallStatementHook();
}

void THostSetup::StopBeforeAnyStatementWhenInterrupted() {
  FStopWhenInterrupted = true;
  InstallStatementHook();
}

void THostSetup::InstallStatementHook() {
  // Each line is flushed before its statement runs, and a line that cannot be written stops the
  // statement: the trace then holds exactly what ran, even when the disk is full.
  Session().SetTrace([this](const std::string& statement) {
    if (FStopWhenInterrupted) {
      HoldForTestsBefore(statement);
      if (const int signal = RunInterruption()) {
        // The statement is of no account: none of them writes into the ledger.
        throw ERunInterrupted(signal, StoppedComputing(signal), {});
      }
    }
    if (!FTrace.is_open()) return;
    // One statement per line even when a value holds a line break.
    for (const char c : statement) {
      if (c == '\n') {
        FTrace << "\\n";
      } else if (c == '\r') {
        FTrace << "\\r";
      } else {
        FTrace << c;
      }
    }
    FTrace << '\n';
    FTrace.flush();
    if (!FTrace) {
      const int error = errno;
      throw std::runtime_error("cannot write the statement trace " + FTracePath + ": " +
                               std::strerror(error));
    }
  });
}
