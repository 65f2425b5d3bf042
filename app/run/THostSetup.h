// The host application as the suite sets it up for a plug-in: session, user, launch, front end.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/TRunGuard.h"
#include "host/db/TDatabase.h"

class TFrontEnd;
class TkqDECoder;

class THostSetup {
 public:
  // Opens the database (raises EDatabaseError), installs session and front end in
  // THostApplication; an empty user means the process's login name. With `guard` the session's
  // statements pass through a TRunGuard (the lock and the transaction of a re-post).
  THostSetup(const std::string& db, const std::string& user, TFrontEnd& frontEnd,
             const TRunGuardOptions* guard = nullptr, TOpenMode mode = TOpenMode::MustExist);
  // Drops session and front end again, so the database closes before the program ends.
  ~THostSetup();
  THostSetup(const THostSetup&) = delete;
  THostSetup& operator=(const THostSetup&) = delete;

  TkqDECoder& Session() const;
  // Null without a guard; it lives as long as the session.
  TRunGuard* Guard() const { return FGuard; }
  void SetLaunchParameters(const std::vector<std::pair<std::string, std::string>>& params);
  // Every statement the session runs, one per line (raises std::runtime_error when the file
  // cannot be written, EUsageError when it is one of the database's files).
  void TraceTo(const std::string& path);
  // Ends the run before its next statement, read or write, once a signal asked it to stop (for a
  // run that changes nothing, such as a check's).
  void StopBeforeAnyStatementWhenInterrupted();
  // Where a run ends: waits for the statements still on their way to the database. A failure
  // among them is logged as the run's cause; returns false then.
  bool FlushSession();

 private:
  void InstallStatementHook();

  std::string FDb;
  std::ofstream FTrace;
  std::string FTracePath;
  bool FStopWhenInterrupted = false;
  TRunGuard* FGuard = nullptr;
};

// The cause of a run that changes nothing stopped by `signal` before it was through.
std::string StoppedComputing(int signal);

// The name of the person who runs the process: the one who called sudo when run by root through
// it (SUDO_USER), else the session's login name (getlogin), else the password database's name
// of the user id, else the user id as a number.
std::string LoginName();
// LoginName's choice, given the user id, SUDO_USER and getlogin() (either may be null).
std::string ChooseLoginName(uid_t uid, const char* sudoUser, const char* login);
