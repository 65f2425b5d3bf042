// The PostgreSQL ledger lock. It is held by the session of the connection the run writes
// through, so the end of that session, which lets the lock go, leaves the run no connection to
// write on as well: no row of a run that lost its lock reaches the ledger once another run can
// take it. The server ends a session whose client is gone and lets its advisory locks go with
// it; advisory locks are per database, so one fixed key serves all. A session-level lock is
// not let go by the end of a transaction, so the run's transactions cannot end it. Writes keep
// the session busy, but it must not be ended for idling all the same (a run may read for long).
#include "host/db/pg/TPgLedgerLock.h"

#include <exception>
#include <memory>
#include <utility>

#include "host/QuotedStr.h"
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
// Told before the lock is tried, so a holder is never seen without its name. The idle timeout
// goes through pg_settings, so that a server without it (before 14) is asked nothing.
std::string NameAndNeverIdleOut(const TLockHolder& holder) {
  return "select set_config('application_name', " + QuotedStr(holder.Encode()) +
         ", false), (select count(set_config(name, '0', false)) from pg_settings where name = "
         "'idle_session_timeout')";
}
// What the writer's errors say was lost once its connection is.
constexpr const char* kWhatIsHeld = "the ledger's lock";

class TPgLedgerLock : public TLedgerLock {
 public:
  explicit TPgLedgerLock(std::shared_ptr<TPgConnectionPool> pool) : FPool(std::move(pool)) {}
  // The pool may outlive the lock (its database does), so the lock is let go here.
  ~TPgLedgerLock() override {
    try {
      Release();
    } catch (const std::exception&) {
      // A session that cannot be asked has ended, and its lock with it.
    }
  }
  TPgLedgerLock(const TPgLedgerLock&) = delete;
  TPgLedgerLock& operator=(const TPgLedgerLock&) = delete;

  bool TryAcquire(const TLockHolder& holder) override {
    if (FHeld) return true;
    Release();  // a lost lock's session: the pool may replace it now
    FLost.clear();
    // A session ended under an earlier run, or while this one waited (a server restart), is
    // replaced at once: nothing was held or written on it. A server that cannot be reached
    // yet is tried again at the next turn of the wait, which tells why it gets no holder.
    for (int attempt = 0;; ++attempt) {
      std::shared_ptr<TPgConnection> writer;
      try {
        writer = FPool->Writer();
        writer->Run(NameAndNeverIdleOut(holder));
        FHeld = std::string(PQgetvalue(writer->Run(kTry).get(), 0, 0)) == "t";
      } catch (const EDatabaseError& error) {
        if (writer && !writer->Broken()) throw;  // the statement's own failure
        FPool->ForgetIdleSessions();
        if (writer && attempt == 0) continue;
        FUnreachable = error.what();
        return false;
      }
      FUnreachable.clear();
      if (FHeld) {
        FWriter = writer;
        FPool->HoldOnWriter(writer, kWhatIsHeld);
      }
      return FHeld;
    }
  }

  void Release() override {
    if (!FWriter) return;
    const std::shared_ptr<TPgConnection> writer = std::move(FWriter);
    FPool->ReleaseWriter();
    // Held no more either way: a session that cannot be asked to let go has let go with its end.
    if (!std::exchange(FHeld, false) || writer->Broken()) return;
    writer->Run(kUnlock);
  }

  void Confirm() override {
    // Lost stays lost until the lock is taken again: a caller that goes on gets no all-clear.
    if (!FLost.empty()) throw EDatabaseError(FLost, "");
    if (!FHeld) return;
    if (FWriter->Broken()) Lose("its session on " + FPool->Described() + " has ended");
    // A session still there holds the lock (the run sends nothing that lets it go); where the
    // question cannot be asked, in a failed transaction, that is the answer.
    if (FWriter->InFailedTransaction()) return;
    std::string count;
    try {
      count = PQgetvalue(FWriter->Run(kHeld).get(), 0, 0);
    } catch (const EDatabaseError& error) {
      // A write on its way that failed is the run's own failure, not the lock's.
      if (!FWriter->Broken()) throw;
      // The writer's errors begin with what was lost, and name the statement.
      FHeld = false;
      FLost = error.what();
      throw EDatabaseError(FLost, "");
    }
    if (count != "1") Lose("its session on " + FPool->Described() + " no longer holds it");
  }

  std::string HeldBy() override {
    if (!FUnreachable.empty()) return Unreachable(FUnreachable);
    std::shared_ptr<TPgConnection> writer;
    TPgResult rows;
    try {
      writer = FPool->Writer();
      rows = writer->Run(kHolderSelect);
    } catch (const EDatabaseError& error) {
      if (writer && !writer->Broken()) throw;
      FPool->ForgetIdleSessions();
      return Unreachable(error.what());
    }
    if (PQntuples(rows.get()) == 0) return "another re-post (it has just ended)";
    const std::string name = PQgetvalue(rows.get(), 0, 0);
    const std::string role = PQgetvalue(rows.get(), 0, 1);
    const auto holder = TLockHolder::Decode(name);
    return (holder ? holder->Describe() : "a session named '" + name + "'") +
           (role.empty() ? std::string() : " (database role " + role + ")");
  }

 private:
  static std::string Unreachable(const std::string& why) {
    return "no holder known, the server cannot be asked now (" + why + ")";
  }

  [[noreturn]] void Lose(const std::string& why) {
    FHeld = false;
    FLost = std::string(kWhatIsHeld) + " was lost: " + why;
    throw EDatabaseError(FLost, "");
  }

  std::shared_ptr<TPgConnectionPool> FPool;
  // The connection whose session took the lock; kept after a loss until Release, so that the
  // pool hands out no other connection to write on meanwhile.
  std::shared_ptr<TPgConnection> FWriter;
  bool FHeld = false;
  // Why the lock held was lost; empty while it is held or was let go.
  std::string FLost;
  // Why the last try reached no server; empty once one answers.
  std::string FUnreachable;
};

}  // namespace

std::unique_ptr<TLedgerLock> MakePgLedgerLock(std::shared_ptr<TPgConnectionPool> pool) {
  return std::make_unique<TPgLedgerLock>(std::move(pool));
}

std::unique_ptr<TLedgerLock> MakePgLedgerLock(const TServerTarget& target) {
  return MakePgLedgerLock(std::make_shared<TPgConnectionPool>(target));
}
