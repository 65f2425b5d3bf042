// On MariaDB a named lock is the server's, not the database's, so its name is made from the
// database's; the hash keeps it within the 64 characters a lock name may have. The session is never
// reconnected by the driver, so a run whose session ended cannot write on another.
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
    FLost.clear();
    if (FPostgresql) {
      FConnection->Value("select set_config('application_name', " + QuotedStr(holder.Encode()) +
                         ", false)");
      FHeld = FConnection->Value(kPgTry) == "1";
      if (FHeld) FConnection->HoldOnSession(kWhatIsHeld);
      return FHeld;
    }
    const bool noted = LeaveNote(holder);
    FHeld = FConnection->Value(std::string("select get_lock(") + kName + ", 0)") == "1";
    if (FHeld) {
      FConnection->HoldOnSession(kWhatIsHeld);
    } else if (noted) {
      FConnection->Run("delete from varnex_ledger_holder where session_id = connection_id()");
    }
    return FHeld;
  }

  void Release() override {
    if (!std::exchange(FHeld, false)) return;
    FConnection->HoldOnSession("");
    if (FConnection->Broken()) return;
    FConnection->Value(FPostgresql ? std::string(kPgUnlock) : Call("release_lock"));
  }

  void Confirm() override {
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
  std::string FLost;
};

}  // namespace

std::unique_ptr<TLedgerLock> MakeOdbcLedgerLock(std::shared_ptr<TOdbcConnection> connection) {
  return std::make_unique<TOdbcLedgerLock>(std::move(connection));
}
