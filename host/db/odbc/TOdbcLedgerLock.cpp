// A named lock is the server's, not the database's, so its name is made from the database's;
// the hash keeps it within the 64 characters a lock name may have. The session is never
// reconnected by the driver, so a run whose session ended cannot write on another.
#include "host/db/odbc/TOdbcLedgerLock.h"

#include <exception>
#include <string>
#include <utility>

#include "host/db/odbc/TOdbcConnection.h"
#include "platform/EDatabaseError.h"

namespace {

constexpr const char* kName = "concat('varnex-ledger:', md5(database()))";
constexpr const char* kWhatIsHeld = "the ledger's lock";

std::string Call(const char* function) {
  return std::string("select ") + function + "(" + kName + ")";
}

class TOdbcLedgerLock : public TLedgerLock {
 public:
  explicit TOdbcLedgerLock(std::shared_ptr<TOdbcConnection> connection)
      : FConnection(std::move(connection)) {}
  ~TOdbcLedgerLock() override {
    try {
      Release();
    } catch (const std::exception&) {
      // A session that cannot be asked has ended, and its lock with it.
    }
  }
  TOdbcLedgerLock(const TOdbcLedgerLock&) = delete;
  TOdbcLedgerLock& operator=(const TOdbcLedgerLock&) = delete;

  bool TryAcquire(const TLockHolder& holder) override {
    (void)holder;
    if (FHeld) return true;
    FLost.clear();
    FHeld = FConnection->Value(std::string("select get_lock(") + kName + ", 0)") == "1";
    if (FHeld) FConnection->HoldOnSession(kWhatIsHeld);
    return FHeld;
  }

  void Release() override {
    if (!std::exchange(FHeld, false)) return;
    FConnection->HoldOnSession("");
    if (FConnection->Broken()) return;
    FConnection->Value(Call("release_lock"));
  }

  void Confirm() override {
    if (!FLost.empty()) throw EDatabaseError(FLost, "");
    if (!FHeld) return;
    if (FConnection->Broken()) Lose("its session on " + FConnection->Shown() + " has ended");
    std::string mine;
    try {
      mine =
          FConnection->Value(std::string("select is_used_lock(") + kName + ") = connection_id()");
    } catch (const EDatabaseError& error) {
      if (!FConnection->Broken()) throw;
      FHeld = false;
      FLost = error.what();
      throw EDatabaseError(FLost, "");
    }
    if (mine != "1") Lose("its session on " + FConnection->Shown() + " no longer holds it");
  }

  // The server keeps no note with a named lock: the holder is told by its session.
  std::string HeldBy() override {
    const std::string who = FConnection->Value(
        std::string("select concat(user, '@', host, ' (connection ', id, ')') from "
                    "information_schema.processlist where id = is_used_lock(") +
        kName + ")");
    if (who.empty()) return "another re-post (it has just ended)";
    return "another re-post, in the session of " + who;
  }

 private:
  [[noreturn]] void Lose(const std::string& why) {
    FHeld = false;
    FLost = std::string(kWhatIsHeld) + " was lost: " + why;
    throw EDatabaseError(FLost, "");
  }

  std::shared_ptr<TOdbcConnection> FConnection;
  bool FHeld = false;
  std::string FLost;
};

}  // namespace

std::unique_ptr<TLedgerLock> MakeOdbcLedgerLock(std::shared_ptr<TOdbcConnection> connection) {
  return std::make_unique<TOdbcLedgerLock>(std::move(connection));
}
