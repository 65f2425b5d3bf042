// On MariaDB a named lock is the server's, not the database's, so its name is made from the
// database's; the hash keeps it within the 64 characters a lock name may have. The session is never
// reconnected by the driver, so a run whose session ended cannot write on another: the session
// is replaced only once the lost lock was let go (the next run's statements, its take).
#include "host/db/odbc/TOdbcLedgerLock.h"

#include <exception>
#include <string>
#include <utility>

#include "host/QuotedStr.h"
#include "host/db/odbc/TOdbcConnection.h"
#include "platform/EDatabaseError.h"
#include "platform/TextCase.h"

namespace {

constexpr const char* kName = "concat('varnex-ledger:', md5(database()))";
// PostgreSQL through its driver: the advisory lock that the libpq backend takes, so that runs
// through either exclude each other; its holder told in the session's application_name.
constexpr const char* kPgTry =
    "select case when pg_try_advisory_lock(1246971723, 1128415553) then 1 else 0 end";
constexpr const char* kPgUnlock = "select pg_advisory_unlock(1246971723, 1128415553)";
constexpr const char* kPgHeld =
    "select count(*) from pg_locks where locktype = 'advisory' and granted and pid = "
    "pg_backend_pid() and classid = 1246971723 and objid = 1128415553 and objsubid = 2";
constexpr const char* kPgHolder =
    "select a.application_name from pg_locks l join pg_stat_activity a on a.pid = l.pid where "
    "l.locktype = 'advisory' and l.granted and l.classid = 1246971723 and l.objid = 1128415553 "
    "and l.objsubid = 2 and l.database = (select oid from pg_database where datname = "
    "current_database())";
constexpr const char* kWhatIsHeld = "the ledger's lock";
// A named lock carries no note, so each holder leaves its own in a table keyed by its session:
// written before the lock is tried, so that a holder is never seen without it.
constexpr const char* kNotes =
    "create table if not exists varnex_ledger_holder (session_id bigint unsigned primary key, "
    "holder text) character set utf8mb4 collate utf8mb4_nopad_bin";

std::string Call(const char* function) {
  return std::string("select ") + function + "(" + kName + ")";
}

class TOdbcLedgerLock : public TLedgerLock {
 public:
  explicit TOdbcLedgerLock(std::shared_ptr<TOdbcConnection> connection)
      : FConnection(std::move(connection)),
        FPostgresql(LowerText(FConnection->DbmsName()).find("postgresql") != std::string::npos) {}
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
    if (FHeld) return true;
    Release();  // a lost lock's session: it may be replaced now
    FLost.clear();
    // A session ended under an earlier run, or while this one waited, is replaced at once:
    // nothing was held or written on it. A server that cannot be reached yet is tried again at
    // the next turn of the wait, which tells why it gets no holder.
    for (int attempt = 0;; ++attempt) {
      try {
        FConnection->Renew();
        FHeld = Take(holder);
      } catch (const EDatabaseError& error) {
        if (!FConnection->Broken()) throw;  // the statement's own failure
        if (attempt == 0) continue;
        FUnreachable = error.what();
        return false;
      }
      FUnreachable.clear();
      if (FHeld) {
        FOnSession = true;
        FConnection->HoldOnSession(kWhatIsHeld);
      }
      return FHeld;
    }
  }

  void Release() override {
    // Kept on the session after a loss until here, so that its statements still say so.
    if (!std::exchange(FOnSession, false)) return;
    FConnection->HoldOnSession("");
    if (!std::exchange(FHeld, false) || FConnection->Broken()) return;
    FConnection->Value(FPostgresql ? std::string(kPgUnlock) : Call("release_lock"));
  }

  void Confirm() override {
    // Lost stays lost until the lock is taken again: a caller that goes on gets no all-clear.
    if (!FLost.empty()) throw EDatabaseError(FLost, "");
    if (!FHeld) return;
    if (FConnection->Broken()) Lose("its session on " + FConnection->Shown() + " has ended");
    std::string mine;
    try {
      mine = FConnection->Value(FPostgresql ? std::string(kPgHeld)
                                            : std::string("select is_used_lock(") + kName +
                                                  ") = connection_id()");
    } catch (const EDatabaseError& error) {
      if (!FConnection->Broken()) throw;
      FHeld = false;
      FLost = error.what();
      throw EDatabaseError(FLost, "");
    }
    if (mine != "1") Lose("its session on " + FConnection->Shown() + " no longer holds it");
  }

  std::string HeldBy() override {
    if (!FUnreachable.empty())
      return "no holder known, the server cannot be asked now (" + FUnreachable + ")";
    if (FPostgresql) {
      const std::string name = FConnection->Value(kPgHolder);
      if (name.empty()) return "another re-post (it has just ended)";
      const auto holder = TLockHolder::Decode(name);
      return holder ? holder->Describe() : "a session named '" + name + "'";
    }
    const std::string session =
        FConnection->Value(std::string("select is_used_lock(") + kName + ")");
    if (session.empty()) return "another re-post (it has just ended)";
    std::string note;
    try {
      note = FConnection->Value("select holder from varnex_ledger_holder where session_id = " +
                                QuotedStr(session));
    } catch (const EDatabaseError&) {
      if (FConnection->Broken()) throw;
    }
    const std::string who = FConnection->Value(
        "select concat(user, '@', host) from information_schema.processlist where id = " + session);
    const auto holder = TLockHolder::Decode(note);
    const std::string user = who.empty() ? "" : " (database user " + who + ")";
    return (holder ? holder->Describe() : "another re-post, in session " + session) + user;
  }

 private:
  // Whether the lock was got on the connection's session as it is now.
  bool Take(const TLockHolder& holder) {
    if (FPostgresql) {
      FConnection->Value("select set_config('application_name', " + QuotedStr(holder.Encode()) +
                         ", false)");
      return FConnection->Value(kPgTry) == "1";
    }
    const bool noted = LeaveNote(holder);
    const bool held = FConnection->Value(std::string("select get_lock(") + kName + ", 0)") == "1";
    if (!held && noted)
      FConnection->Run("delete from varnex_ledger_holder where session_id = connection_id()");
    return held;
  }

  // False where the note cannot be left (a user who may not create the table): the holder is
  // then told by its session alone.
  bool LeaveNote(const TLockHolder& holder) {
    try {
      FConnection->Run(kNotes);
      FConnection->Run("replace into varnex_ledger_holder values (connection_id(), " +
                       QuotedStr(holder.Encode()) + ")");
      return true;
    } catch (const EDatabaseError&) {
      if (FConnection->Broken()) throw;
      return false;
    }
  }

  [[noreturn]] void Lose(const std::string& why) {
    FHeld = false;
    FLost = std::string(kWhatIsHeld) + " was lost: " + why;
    throw EDatabaseError(FLost, "");
  }

  std::shared_ptr<TOdbcConnection> FConnection;
  bool FPostgresql;
  bool FHeld = false;
  // The session carries the lock's name in its errors (HoldOnSession), from the take to Release.
  bool FOnSession = false;
  // Why the lock held was lost; empty while it is held or was let go.
  std::string FLost;
  // Why the last try reached no server; empty once one answers.
  std::string FUnreachable;
};

}  // namespace

std::unique_ptr<TLedgerLock> MakeOdbcLedgerLock(std::shared_ptr<TOdbcConnection> connection) {
  return std::make_unique<TOdbcLedgerLock>(std::move(connection));
}
