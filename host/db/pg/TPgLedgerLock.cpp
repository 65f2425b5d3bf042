// The PostgreSQL ledger lock. The server ends a session whose client is gone and lets its
// advisory locks go with it; advisory locks are per database, so one fixed key serves all.
// The connection is the lock's alone, so no transaction of the run can end it. It is idle the
// whole run, so the server must not end it for that; a session ended anyway (an administrator)
// is noticed by Confirm, which the run guard calls as the run goes and before it commits.
#include "host/db/pg/TPgLedgerLock.h"

#include <memory>

#include "host/QuotedStr.h"
#include "host/db/pg/PgConnInfo.h"
#include "host/db/pg/TPgConnection.h"
#include "platform/EDatabaseError.h"

namespace {

// The key is two integers (1246971723, 1128415553), so that no user of single-key advisory
// locks collides with it; it stands in each of the three statements.
constexpr const char* kTry = "select pg_try_advisory_lock(1246971723, 1128415553)";
constexpr const char* kUnlock = "select pg_advisory_unlock(1246971723, 1128415553)";
constexpr const char* kHolderSelect =
    "select a.application_name, a.usename from pg_locks l join pg_stat_activity a on a.pid = "
    "l.pid where l.locktype = 'advisory' and l.granted and l.classid = 1246971723 and l.objid = "
    "1128415553 and l.objsubid = 2 and l.database = (select oid from pg_database where datname = "
    "current_database())";

constexpr const char* kHeld =
    "select count(*) from pg_locks where locktype = 'advisory' and granted and pid = "
    "pg_backend_pid() and classid = 1246971723 and objid = 1128415553 and objsubid = 2";
// Through pg_settings, so that a server without the setting (before 14) is asked nothing.
constexpr const char* kNeverIdleOut =
    "select set_config(name, '0', false) from pg_settings where name = 'idle_session_timeout'";

class TPgLedgerLock : public TLedgerLock {
 public:
  explicit TPgLedgerLock(const std::string& target)
      : FTarget(target), FDescribed(MaskPassword(target)) {
    Connect();
  }
  ~TPgLedgerLock() override = default;  // closing the connection lets the lock go

  bool TryAcquire(const TLockHolder& holder) override {
    if (FHeld) return true;
    FLost.clear();
    // A session ended under an earlier run is replaced, so a window's next run can lock again.
    if (FConnection->Broken()) Connect();
    // Told before the lock is tried, so a holder is never seen without its name.
    FConnection->Run("select set_config('application_name', " + QuotedStr(holder.Encode()) +
                     ", false)");
    const TPgResult got = FConnection->Run(kTry);
    FHeld = std::string(PQgetvalue(got.get(), 0, 0)) == "t";
    return FHeld;
  }

  void Release() override {
    if (!FHeld) return;
    // Held no more either way: a session that cannot be asked to let go has let go with its end.
    FHeld = false;
    FConnection->Run(kUnlock);
  }

  void Confirm() override {
    // Lost stays lost until the lock is taken again: a caller that goes on gets no all-clear.
    if (!FLost.empty()) throw EDatabaseError(FLost, "");
    if (!FHeld) return;
    std::string count;
    try {
      count = PQgetvalue(FConnection->Run(kHeld).get(), 0, 0);
    } catch (const EDatabaseError& error) {
      // Its message names the statement already.
      Lose(error.what());
    }
    if (count != "1") Lose("its session on " + FDescribed + " no longer holds it");
  }

  std::string HeldBy() override {
    const TPgResult rows = FConnection->Run(kHolderSelect);
    if (PQntuples(rows.get()) == 0) return "another re-post (it has just ended)";
    const std::string name = PQgetvalue(rows.get(), 0, 0);
    const std::string role = PQgetvalue(rows.get(), 0, 1);
    const auto holder = TLockHolder::Decode(name);
    return (holder ? holder->Describe() : "a session named '" + name + "'") +
           (role.empty() ? std::string() : " (database role " + role + ")");
  }

 private:
  void Connect() {
    FConnection = std::make_unique<TPgConnection>(FTarget, FDescribed, PasswordOf(FTarget));
    FConnection->Run(kNeverIdleOut);
  }

  [[noreturn]] void Lose(const std::string& why) {
    FHeld = false;
    FLost = "the ledger's lock was lost: " + why;
    throw EDatabaseError(FLost, "");
  }

  std::string FTarget;
  std::string FDescribed;
  std::unique_ptr<TPgConnection> FConnection;
  bool FHeld = false;
  // Why the lock held was lost; empty while it is held or was let go.
  std::string FLost;
};

}  // namespace

std::unique_ptr<TLedgerLock> MakePgLedgerLock(const std::string& target) {
  return std::make_unique<TPgLedgerLock>(target);
}
