// A lock holder in another process: flock(1) on the database file, the holder's line beside it.
#include "tests/qt/TForeignLock.h"

#include <ctime>
#include <fstream>
#include <stdexcept>

#include "host/db/TLedgerLock.h"
#include "host/db/TLockHolder.h"
#include "tests/qt/Patience.h"

TForeignLock::TForeignLock(const std::string& path, const std::string& user,
                           const std::string& range) {
  // Without a fork the process that holds the lock is the one that is killed.
  FProcess.start("flock", {"--exclusive", "--no-fork", QString::fromStdString(path), "--command",
                           "echo held; exec sleep 600"});
  if (!FProcess.waitForReadyRead(kPatienceMs) ||
      !FProcess.readAllStandardOutput().startsWith("held")) {
    throw std::runtime_error("flock did not take the lock of " + path);
  }
  TLockHolder holder;
  holder.User = user;
  holder.Host = "elsewhere";
  holder.Since = std::time(nullptr);
  holder.Range = range;
  holder.Process = static_cast<long>(FProcess.processId());
  std::ofstream(LedgerLockPath(path), std::ios::trunc) << holder.Encode() << '\n';
}

TForeignLock::~TForeignLock() {
  FProcess.kill();
  FProcess.waitForFinished(kPatienceMs);
}
