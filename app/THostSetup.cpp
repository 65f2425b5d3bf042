// Setting up THostApplication for one run of the plug-in.
#include <pwd.h>
#include <unistd.h>

#include <stdexcept>

#include "app/OutputPath.h"
#include "app/THostSetup.h"
#include "host/THostApplication.h"
#include "host/TkqDECoder.h"
#include "host/db/TDatabase.h"

// Prepares the one THostApplication for a run and resets it when the setup goes away. The
// constructor opens a database that must exist, wraps it in a run guard when options are given,
// and moves it into a session, which is then installed with the front end. Launch parameters and
// the statement trace reach that installed session later. A missing user falls back to the login
// name, or to the numeric user id when the system has no entry.
std::string LoginName() {
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr) {
    return entry->pw_name;
  }
  return std::to_string(getuid());
}

THostSetup::THostSetup(const std::string& db, const std::string& user, TFrontEnd& frontEnd,
                       const TRunGuardOptions* guard)
    : FDb(db) {
  const std::string userId = user.empty() ? LoginName() : user;
  std::unique_ptr<TDatabase> database = OpenDatabase(db, TOpenMode::MustExist);
  THostApplication& application = THostApplication::Instance();
  if (guard != nullptr) {
    TRunGuardOptions options = *guard;
    if (options.User.empty()) options.User = userId;
    auto guarded =
        std::make_unique<TRunGuard>(std::move(database), MakeLedgerLock(db), std::move(options));
    // Taken before ownership moves on through `database` into the session; FGuard itself owns
    // nothing.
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

void THostSetup::SetLaunchParameters(
    const std::vector<std::pair<std::string, std::string>>& params) {
  for (const auto& [name, value] : params) Session().SetLaunchParameter(name, value);
}

void THostSetup::TraceTo(const std::string& path) {
  // Must come before the open, since opening with trunc would already have emptied the file at
  // that path.
  RefuseDatabaseOutput("--trace-sql", path, FDb);
  FTrace.open(path, std::ios::out | std::ios::trunc);
  if (!FTrace) throw std::runtime_error("cannot write the statement trace " + path);
  Session().SetTrace([this](const std::string& statement) {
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
  });
}
