// The ledger's lock held by another process, as another user's run holds it.
#pragma once

#include <QProcess>
#include <string>

class TForeignLock {
 public:
  // Takes the lock of the SQLite database `path` in a process of its own (flock(1)) and leaves
  // a holder's line naming `user` re-posting `range`; raises std::runtime_error when it cannot.
  TForeignLock(const std::string& path, const std::string& user, const std::string& range);
  // Ends the process, which lets the lock go.
  ~TForeignLock();
  TForeignLock(const TForeignLock&) = delete;
  TForeignLock& operator=(const TForeignLock&) = delete;

 private:
  QProcess FProcess;
};
