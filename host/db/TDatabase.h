// A database behind the session: runs statements, opens selects as forward-read data sets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "host/db/TBackendDialect.h"
#include "host/db/TDatabaseKind.h"
#include "host/db/TPassTables.h"
#include "host/db/TPrivateCopy.h"
#include "platform/TDataSet.h"

class TLedgerLock;
struct TServerTarget;

class TDatabase {
 public:
  virtual ~TDatabase() = default;
  // Both raise EDatabaseError carrying the database's message and the statement (for Execute
  // possibly only at a later statement or at Flush).
  virtual void Execute(const std::string& sql) = 0;
  // The data set reads rows on demand; other statements may run while it is open.
  virtual std::unique_ptr<TDataSet> Open(const std::string& sql) = 0;
  virtual TDatabaseKind Kind() const = 0;
  // Where it is, safe to show (a password is masked).
  virtual std::string Describe() const = 0;

  // A backend may send a statement and read its result later (with the next one): this waits
  // for every statement still on its way and raises the first failure among them, naming it.
  // The host calls it where a run ends, so that no failure goes unreported.
  virtual void Flush() {}

  // Answers to selects the job will open soon, read now in one exchange: element i answers
  // selects[i] as opening it now would, null where it was not read ahead (that select is then
  // opened in its place, so a failure of its own is raised there). Empty where a round trip
  // costs too little to pay for it. A failure of a write still on its way is raised as by Open.
  virtual std::vector<std::unique_ptr<TDataSet>> ReadAhead(
      const std::vector<std::string>& selects) {
    (void)selects;
    return {};
  }
  // Answers on their way: Take waits for them, as ReadAhead's would be (empty or null where
  // none came). Dropped untaken, they are read and thrown away.
  class TPendingAnswers {
   public:
    virtual ~TPendingAnswers() = default;
    virtual std::vector<std::unique_ptr<TDataSet>> Take() { return {}; }
    // Whether anything was sent: false where SendAhead could not send (inside a transaction
    // of Begin, without a connection to spare), so that the caller reads those selects itself.
    virtual bool Sent() const { return false; }
  };
  // As ReadAhead, but sent now apart from the writes (on another connection, where a server
  // has one) and read at Take, so that the caller works meanwhile. They do not see the writes
  // not committed yet: the caller sends only selects that need not (TkqDECoder::SendAhead).
  // No failure is raised: what failed, or could not be sent, is null.
  virtual std::unique_ptr<TPendingAnswers> SendAhead(const std::vector<std::string>& selects) {
    (void)selects;
    return std::make_unique<TPendingAnswers>();
  }
  // The writes of this session that may not be committed yet, where it knows them all: those
  // of the open group of a run's writes, with a number that changes whenever a group opens.
  // Writes null where it cannot tell (writes on their way outside a group, or a transaction
  // of the caller's own).
  struct TUncommitted {
    uint64_t Generation = 0;
    const std::vector<std::string>* Writes = nullptr;
  };
  virtual TUncommitted Uncommitted() const { return {}; }
  // The columns of `table` (lower case) where "column = 'text'" holds only for a value of the
  // same bytes, trailing blanks aside; empty when the backend cannot tell.
  virtual std::unordered_set<std::string> ByteEqualColumns(const std::string& table) {
    (void)table;
    return {};
  }

  // One transaction around many statements, for the host's all-or-nothing runs; the plug-in
  // opens none of these (its passes are BeginPass). Without a call to Begin or BeginPass every
  // statement takes effect on its own.
  virtual void Begin();
  virtual void Commit();
  virtual void Rollback();
  // A transaction that groups some of the writes of a run that is not all-or-nothing: a data
  // set opened in it goes on reading after its commit. Inside a pass (BeginPass) a group is a
  // savepoint of the pass's transaction instead, and its end keeps it there; a pass that was
  // lost meanwhile (rolled back by an error) raises rather than write outside it.
  virtual void BeginGroup() { Begin(); }
  virtual void CommitGroup() { Commit(); }
  virtual void RollbackGroup() { Rollback(); }

  // The tables one pass of the job reads and writes, and its rows (TPassTables.h).
  using TPassRows = ::TPassRows;
  using TPassTables = ::TPassTables;
  // One pass of a run: its delete, its reads and its writes happen in one transaction that
  // holds off every other session's writes of `tables` until EndPass (PostgreSQL: table locks;
  // SQLite: the database's write lock), so nothing another session writes meanwhile falls
  // between the pass's delete and its reads. Inside a transaction of Begin only the tables are
  // held, until that transaction ends. Raises EDatabaseError as Begin does; waits as long as
  // another session's writing transaction lasts.
  virtual void BeginPass(const TPassTables& tables) { (void)tables; }
  // Commits the pass's transaction (nothing inside one of Begin's); RollbackPass undoes it.
  virtual void EndPass() {}
  virtual void RollbackPass() {}
  virtual bool InPass() const { return false; }
  // Whether the open pass runs inside a transaction of Begin, where what the passes before it
  // wrote is not committed yet: a select sent apart (SendAhead) would not see it.
  virtual bool PassInTransaction() const { return false; }
  // What the open pass told of the rows it writes; nothing outside a pass or where not kept.
  virtual TPassRows PassRows() const { return {}; }
  // Inside a transaction of Begin: holds off other sessions' writes of `tables` as a pass does,
  // until that transaction ends (nothing more where the transaction holds the whole database).
  virtual void HoldTables(const TPassTables& tables) { (void)tables; }

  // What differs by backend beyond the statements themselves:
  // The ledger's lock (see TLedgerLock.h). On PostgreSQL it is held by the session this
  // database writes through, so that losing the lock is losing the means to write.
  virtual std::unique_ptr<TLedgerLock> LedgerLock() = 0;
  // A copy of `table` private to this session, made from the table as it stands; the session's
  // unqualified `table` names the copy until it is dropped. Outside a transaction of the
  // caller's, on a server or a read-only SQLite connection, the copy lives in a transaction
  // begun here and rolled back at the drop, so the statements between run on one connection
  // and read one state of the database. The copy must not outlive the database. Raises
  // EDatabaseError naming the statement that failed. Rows for which `leftOut` (a condition on the
  // table's columns, or empty) holds are not copied: the caller's statements would delete them from
  // the copy before anything reads them.
  virtual std::unique_ptr<TPrivateCopy> PrivateCopy(const std::string& table,
                                                    const std::string& leftOut) = 0;
  std::unique_ptr<TPrivateCopy> PrivateCopy(const std::string& table) {
    return PrivateCopy(table, std::string());
  }
  // What follows an order-by term to sort text as its bytes compare ("" where that is the
  // backend's default).
  virtual std::string ByteOrder() const = 0;
  // How the backend spells the statements erphost builds itself (see TBackendDialect.h).
  virtual const TBackendDialect& Dialect() const = 0;
};

// Whether a missing SQLite file is created; a server database must always exist. ReadOnly
// opens an existing SQLite file for reading only (writes go to temporary tables); it means
// nothing to a server, whose sessions undo their own changes.
enum class TOpenMode { CreateIfMissing, MustExist, ReadOnly };

// A file path opens (and, when allowed, creates) an SQLite database; a postgresql:// URI or
// "host=..." conninfo opens a PostgreSQL connection. Raises EDatabaseError saying what failed and
// where.
std::unique_ptr<TDatabase> OpenDatabase(const TServerTarget& target,
                                        TOpenMode mode = TOpenMode::CreateIfMissing);
// OpenDatabase(ReadTarget(target), mode).
std::unique_ptr<TDatabase> OpenDatabase(const std::string& target,
                                        TOpenMode mode = TOpenMode::CreateIfMissing);
