// One connection carries everything, in autocommit unless a transaction is open, so the ledger
// lock's session is the writer's. On MariaDB the session reads the job's statements as the
// other engines do: a backslash is no escape (the job's quoting doubles quotes only), "..."
// names a column and || concatenates; text is utf8mb4 both ways.
//
// On MariaDB a pass holds other writers off by locking reads at its start in the repeatable-read
// transaction: every row of a table it reads is share-locked, and with it the gaps between
// (next-key locks), so no other session inserts, changes or deletes a row there until the pass
// commits; of the table it writes, the rows of its own key (all of them where it told none).
// Its snapshot is taken by its first plain read, after those locks are held, so what it reads is
// what the others could not change. On PostgreSQL it takes the table locks its own backend
// takes.
#include "host/db/odbc/TOdbcDatabase.h"

#include <functional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "host/QuotedStr.h"
#include "host/RunInterruption.h"
#include "host/db/TCachedResultSet.h"
#include "host/db/TPrivateCopy.h"
#include "host/db/TSqlScanner.h"
#include "host/db/odbc/MariadbFreeDisk.h"
#include "host/db/odbc/MariadbKeySetSelect.h"
#include "host/db/odbc/TOdbcAheadReader.h"
#include "host/db/odbc/TOdbcConnection.h"
#include "host/db/odbc/TOdbcDataSet.h"
#include "host/db/odbc/TOdbcInsertBatch.h"
#include "host/db/odbc/TOdbcLedgerLock.h"
#include "platform/EDatabaseError.h"
#include "platform/TextCase.h"

namespace {

bool IsMariadb(const std::string& dbms) {
  const std::string lower = LowerText(dbms);
  return lower.find("mariadb") != std::string::npos || lower.find("mysql") != std::string::npos;
}

bool IsPostgresql(const std::string& dbms) {
  return LowerText(dbms).find("postgresql") != std::string::npos;
}

// MariaDB has no row address: the ledger's rows carry one of their own, an invisible column
// that select * leaves out. Its plain reads take no locks and its definitions commit by
// themselves, so one init at a time is a named lock of the database's, held by the session
// until it ends (init's lasts as long as the command).
const TBackendDialect kMariadbDialect{
    "cast(varnex_row as char)",
    [](const std::string& quotedId) { return "varnex_row = " + quotedId; },
    " for update",
    "do get_lock(concat('varnex_init.', database()), 3600)",
    "analyze table ",
    nullptr,
    nullptr,
    true,
    MariadbKeySetSelect,
};

const TBackendDialect kPostgresqlDialect{
    "ctid::text",  [](const std::string& quotedId) { return "ctid = " + quotedId + "::tid"; },
    " for update", "select pg_advisory_xact_lock(1246971723, 1229867348)",
    "analyze ",
};

// The settings the job's statements are written for; the server's other modes stay.
// How long a pass tries for its table locks on PostgreSQL before it lets them go and tries again.
constexpr int kPassLockTryMilliseconds = 200;

constexpr const char* kMariadbSession[] = {
    "set session sql_mode = concat(@@session.sql_mode, "
    "',NO_BACKSLASH_ESCAPES,ANSI_QUOTES,PIPES_AS_CONCAT')",
    "set session transaction isolation level repeatable read",
};

// What one SendAhead started, read at Take or waited for when it goes; the selects it kept
// back are read at Take where the pass is, as they would be in their window.
class TOdbcPendingAnswers : public TDatabase::TPendingAnswers {
 public:
  using TReadHere =
      std::function<std::vector<std::unique_ptr<TDataSet>>(const std::vector<std::string>&)>;
  TOdbcPendingAnswers(std::shared_ptr<TOdbcAheadReader> reader, std::vector<bool> here,
                      std::vector<std::string> kept, TReadHere readHere)
      : FReader(std::move(reader)),
        FHere(std::move(here)),
        FKept(std::move(kept)),
        FReadHere(std::move(readHere)) {}
  ~TOdbcPendingAnswers() override {
    if (FReader) FReader->Take();
  }
  TOdbcPendingAnswers(const TOdbcPendingAnswers&) = delete;
  TOdbcPendingAnswers& operator=(const TOdbcPendingAnswers&) = delete;

  bool Sent() const override { return true; }
  std::vector<std::unique_ptr<TDataSet>> Take() override {
    if (!FReader) return {};
    std::vector<std::unique_ptr<TDataSet>> apart = std::exchange(FReader, nullptr)->Take();
    if (FKept.empty()) return apart;
    std::vector<std::unique_ptr<TDataSet>> here = FReadHere(FKept);
    std::vector<std::unique_ptr<TDataSet>> answers(FHere.size());
    size_t fromApart = 0;
    size_t fromHere = 0;
    for (size_t i = 0; i < FHere.size(); ++i) {
      std::vector<std::unique_ptr<TDataSet>>& from = FHere[i] ? here : apart;
      size_t& next = FHere[i] ? fromHere : fromApart;
      if (next < from.size()) answers[i] = std::move(from[next]);
      ++next;
    }
    return answers;
  }

 private:
  std::shared_ptr<TOdbcAheadReader> FReader;
  std::vector<bool> FHere;
  std::vector<std::string> FKept;
  TReadHere FReadHere;
};

class TOdbcDatabase : public TDatabase {
 public:
  TOdbcDatabase(TServerTarget target, std::shared_ptr<TOdbcConnection> connection)
      : FTarget(std::move(target)),
        FConnection(std::move(connection)),
        FMariadb(IsMariadb(FConnection->DbmsName())),
        FBatch(*FConnection),
        FAhead(std::make_shared<TOdbcAheadReader>(FTarget)) {}

  // Inside a transaction a run's inserts go out many rows at a time; whatever else is sent, or
  // read, sends them first. Outside one each statement takes effect on its own, as it comes.
  void Execute(const std::string& sql) override {
    if (FConnection->InTransaction()) FTransactionWrote = true;
    if (FMariadb && FConnection->InTransaction() && FBatch.Add(sql)) return;
    FBatch.Send();
    if (FMariadb) FFreeDisk.BeforeDelete(*FConnection, sql);
    // A dollar-quoted body, which a split at every semicolon would cut apart, is left to
    // PostgreSQL's driver, which reads a script as the server does.
    if (!FMariadb && sql.find('$') != std::string::npos) return FConnection->Run(sql);
    const std::vector<std::string_view> statements = SqlStatements(sql);
    if (statements.size() <= 1) return FConnection->Run(sql);
    // PostgreSQL runs a script sent at once as one transaction (init's lock in front of the
    // schema holds for all of it); sent a statement at a time it gets one of its own here.
    // MariaDB commits each definition by itself whatever is around it.
    const bool own = !FMariadb && !FConnection->InTransaction();
    if (own) FConnection->BeginTransaction();
    try {
      for (std::string_view statement : statements) FConnection->Run(std::string(statement));
    } catch (...) {
      if (own && !FConnection->Broken()) {
        try {
          FConnection->EndTransaction(false);
        } catch (...) {
          // The statement's error says what went wrong; a failed rollback adds nothing to it.
        }
      }
      throw;
    }
    if (own) FConnection->EndTransaction(true);
  }
  std::unique_ptr<TDataSet> Open(const std::string& sql) override {
    FBatch.Send();
    return std::make_unique<TOdbcDataSet>(FConnection, sql);
  }
  void Flush() override { FBatch.Send(); }
  // A binary collation compares code points, padded with blanks or not; every other one folds
  // case or accents. A private copy has its table's columns, so the table's own are read.
  std::unordered_set<std::string> ByteEqualColumns(const std::string& table) override {
    std::unordered_set<std::string> columns;
    if (!FMariadb) return columns;
    const std::string select =
        "select lower(column_name) as COLUMNNAME from information_schema.columns where "
        "table_schema = database() and lower(table_name) = lower(" +
        QuotedStr(table) +
        ") and data_type in ('char', 'varchar', 'tinytext', 'text', 'mediumtext', 'longtext') "
        "and right(collation_name, 4) = '_bin'";
    for (std::unique_ptr<TDataSet> found = Open(select); !found->Eof(); found->Next())
      columns.insert(TField(*found, 0).AsString());
    return columns;
  }
  // The driver sends a text of many statements one by one, so each select is a round trip of
  // its own here: what gains is that a lookup's keys are read as one key-set select. A failure
  // stops the reading; what was not read is opened in its turn, where its failure is raised.
  std::vector<std::unique_ptr<TDataSet>> ReadAhead(
      const std::vector<std::string>& selects) override {
    if (!FMariadb) return {};
    FBatch.Send();
    std::vector<std::unique_ptr<TDataSet>> answers(selects.size());
    try {
      for (size_t i = 0; i < selects.size(); ++i) {
        TOdbcStatement statement = FConnection->Execute(selects[i]);
        answers[i] = std::make_unique<TCachedResultSet>(
            selects[i], ReadOdbcResult(*FConnection, statement.Get(), selects[i]));
      }
    } catch (const EDatabaseError&) {
    }
    return answers;
  }
  // On a session apart, in a thread, while this one writes: the server reads them meanwhile.
  // Outside a transaction, or in a pass of its own, whose locks keep every table it reads as
  // its snapshot has it but for its own writes, which the caller sends no select apart to see.
  // A transaction of the caller's reads everything where it is. Of the table it writes a pass
  // here holds only its own rows, where it told them: a select of that table, which could see
  // another kind's rows changed since the pass's snapshot, is kept back and read where the
  // pass is.
  std::unique_ptr<TPendingAnswers> SendAhead(const std::vector<std::string>& selects) override {
    const bool apart = FPass ? !FPassInTransaction : !FConnection->InTransaction();
    if (!FMariadb || selects.empty() || !apart) return std::make_unique<TPendingAnswers>();
    std::vector<bool> here(selects.size(), false);
    std::vector<std::string> sent;
    std::vector<std::string> kept;
    for (size_t i = 0; i < selects.size(); ++i) {
      here[i] = FPass && ReadsWrittenRows(selects[i]);
      (here[i] ? kept : sent).push_back(selects[i]);
    }
    if (sent.empty() || !FAhead->Send(std::move(sent))) return std::make_unique<TPendingAnswers>();
    return std::make_unique<TOdbcPendingAnswers>(
        FAhead, std::move(here), std::move(kept),
        [this](const std::vector<std::string>& texts) { return ReadAhead(texts); });
  }
  TDatabaseKind Kind() const override {
    return FMariadb ? TDatabaseKind::Mariadb : TDatabaseKind::Postgresql;
  }
  std::string Describe() const override {
    return FConnection->DbmsName() + " database " + FConnection->Shown() + " (ODBC)";
  }

  void Begin() override {
    FBatch.Send();
    FConnection->BeginTransaction();
    FTransactionWrote = false;
    FHeldWhole = false;
  }
  void Commit() override {
    FBatch.Send();
    FHeldWhole = false;
    FConnection->EndTransaction(true);
  }
  void Rollback() override {
    FBatch.Drop();
    FHeldWhole = false;
    FConnection->EndTransaction(false);
  }

  void BeginPass(const TPassTables& tables) override {
    if (FPass) throw EDatabaseError("a pass is already open", "begin");
    FBatch.Send();
    FPassInTransaction = FConnection->InTransaction();
    if (!FPassInTransaction) FConnection->BeginTransaction();
    FPass = true;
    FPassRows = tables.Rows;
    FPassWritten = tables.Written;
    // In a caller's transaction the first pass held every table whole, the ledger's rows of
    // every kind too, so that a later pass, whose transaction holds writes, never waits.
    if (FPassInTransaction && FHeldWhole) return;
    for (;;) {
      try {
        HoldTables(tables);
        return;
      } catch (const EDatabaseError& error) {
        // InnoDB's locks come one row at a time, and a rollback to a savepoint keeps them: a
        // pass that meets a clerk holding rows it needs while waiting for rows it holds loses
        // a deadlock, and the server has rolled its whole transaction back. One of its own,
        // or a caller's that had written nothing yet, begins again; a caller's earlier writes
        // are gone, and the error says so.
        const bool retry =
            FMariadb && (!FPassInTransaction || !FTransactionWrote) && !FConnection->Broken() &&
            std::string_view(error.what()).find("SQLSTATE 40001") != std::string_view::npos &&
            RunInterruption() == 0;
        if (!retry) {
          RollbackPass();
          throw;
        }
      } catch (...) {
        RollbackPass();
        throw;
      }
      FConnection->EndTransaction(false);
      FConnection->BeginTransaction();
    }
  }
  void EndPass() override {
    if (!std::exchange(FPass, false)) return;
    FPassRows = {};
    FBatch.Send();
    if (FPassInTransaction) return;
    RefuseLostPass("commit");
    FConnection->EndTransaction(true);
  }
  void RollbackPass() override {
    if (!std::exchange(FPass, false)) return;
    FPassRows = {};
    if (FPassInTransaction) return FBatch.Send();
    FBatch.Drop();
    FConnection->EndTransaction(false);
  }
  bool InPass() const override { return FPass; }
  TPassRows PassRows() const override { return FPassRows; }

  void HoldTables(const TPassTables& tables) override {
    FBatch.Send();
    if (!FMariadb) return HoldPostgresqlTables(tables);
    const std::string share = " lock in share mode";
    const bool whole = FConnection->InTransaction() && (!FPass || FPassInTransaction);
    for (const std::string& table : tables.Written) {
      std::string hold = "select count(*) from " + table;
      if (!whole && !tables.Rows.Table.empty() && SameText(tables.Rows.Table, table))
        hold += " where " + tables.Rows.Column + " = " + QuotedStr(tables.Rows.Value);
      FConnection->Value(hold + " for update");
    }
    for (const std::string& table : tables.Read) {
      bool written = false;
      for (const std::string& w : tables.Written) written = written || SameText(w, table);
      // Read through the table's own rows: a count read through a covering index would lock
      // only that index's entries, leaving a change of any other column free.
      if (!written) FConnection->Value("select count(*) from " + table + " use index ()" + share);
    }
    FHeldWhole = whole;
  }

  // PostgreSQL's table locks, as its own backend takes them: all or none, tried for a moment at
  // a time, so that a pass never waits holding some while a clerk holding others waits for them.
  void HoldPostgresqlTables(const TPassTables& tables) {
    std::vector<std::string> locks;
    for (const std::string& table : tables.Written)
      locks.push_back("lock table " + table + " in exclusive mode");
    for (const std::string& table : tables.Read)
      locks.push_back("lock table " + table + " in share mode");
    if (locks.empty()) return;
    for (;;) {
      FConnection->Run("savepoint varnex_pass_lock");
      FConnection->Run("set local lock_timeout = " + std::to_string(kPassLockTryMilliseconds));
      try {
        for (const std::string& lock : locks) FConnection->Run(lock);
        FConnection->Run("set local lock_timeout to default");
        FConnection->Run("release savepoint varnex_pass_lock");
        return;
      } catch (const EDatabaseError& error) {
        const bool timedOut =
            std::string_view(error.what()).find("SQLSTATE 55P03") != std::string_view::npos;
        if (!timedOut || FConnection->Broken()) throw;
      }
      FConnection->Run("rollback to savepoint varnex_pass_lock");
      FConnection->Run("release savepoint varnex_pass_lock");
      if (const int signal = RunInterruption())
        throw ERunInterrupted(signal,
                              "stopped by " + SignalName(signal) +
                                  " while waiting for another session's writes to end",
                              locks.front());
    }
  }

  void BeginGroup() override {
    if (!FPass) return Begin();
    FBatch.Send();
    RefuseLostPass("savepoint varnex_group");
    FConnection->Run("savepoint varnex_group");
  }
  void CommitGroup() override {
    if (!FPass) return Commit();
    FBatch.Send();
    RefuseLostPass("release savepoint varnex_group");
    FConnection->Run("release savepoint varnex_group");
  }
  void RollbackGroup() override {
    if (!FPass) return Rollback();
    FBatch.Drop();
    if (!FConnection->InTransaction()) return;
    FConnection->Run("rollback to savepoint varnex_group");
    FConnection->Run("release savepoint varnex_group");
  }

  std::unique_ptr<TLedgerLock> LedgerLock() override { return MakeOdbcLedgerLock(FConnection); }

  std::unique_ptr<TPrivateCopy> PrivateCopy(const std::string& table,
                                            const std::string& leftOut) override {
    FBatch.Send();
    if (!FMariadb) {
      const std::string schema = FConnection->Value(
          "select n.nspname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
          "where c.oid = " +
          QuotedStr(table) + "::regclass");
      // One snapshot for all that is read meanwhile (a check's passes), as on MariaDB below;
      // its rollback drops the copy.
      const bool own = !FConnection->InTransaction();
      if (own) {
        Begin();
        Execute("set transaction isolation level repeatable read");
      }
      try {
        Execute("create temp table " + table + " as " + TPrivateCopy::CopiedRows(table, leftOut));
      } catch (...) {
        if (own) Rollback();
        throw;
      }
      return std::make_unique<TPrivateCopy>("\"" + schema + "\"." + table, "pg_temp." + table,
                                            [this, table, own] {
                                              if (own) return Rollback();
                                              Execute("drop table pg_temp." + table);
                                            });
    }
    // A temporary table hides the table of its name even where that is named with its
    // database, but not from a view: the table as it stands is reached through one, made once
    // on a session apart, so that no transaction of this one is committed by it.
    const std::string base = "varnex_base_" + table;
    if (FConnection->Value("select count(*) from information_schema.views where table_schema = "
                           "database() and table_name = " +
                           QuotedStr(base)) == "0") {
      // With the row's identity, which select * leaves out.
      const bool identity =
          FConnection->Value(
              "select count(*) from information_schema.columns where "
              "table_schema = database() and table_name = " +
              QuotedStr(table) + " and column_name = 'varnex_row' and extra like '%INVISIBLE%'") !=
          "0";
      OpenOdbcSession(FTarget)->Run("create view if not exists " + base + " as select *" +
                                    (identity ? ", varnex_row" : "") + " from " + table);
    }
    // One snapshot for all that is read meanwhile (a check's passes); inside the caller's
    // transaction (a repair's) the copy leaves that transaction to the caller.
    const bool own = !FConnection->InTransaction();
    if (own) Begin();
    FBatch.ForgetPrepared();
    try {
      Execute("create temporary table " + table + " as " +
              TPrivateCopy::CopiedRows(table, leftOut));
    } catch (...) {
      if (own) Rollback();
      throw;
    }
    return std::make_unique<TPrivateCopy>(base, table, [this, table, own] {
      if (own) Rollback();
      FBatch.ForgetPrepared();
      Execute("drop temporary table " + table);
    });
  }

  std::string ByteOrder() const override {
    return FMariadb ? " collate utf8mb4_nopad_bin" : " collate \"C\"";
  }
  const TBackendDialect& Dialect() const override {
    return FMariadb ? kMariadbDialect : kPostgresqlDialect;
  }

 private:
  bool ReadsWrittenRows(const std::string& select) const {
    if (FPassRows.Table.empty()) return false;
    TSqlScanner scanner(select);
    const auto written = [this](std::string_view name) {
      for (const std::string& table : FPassWritten)
        if (SameText(name, table)) return true;
      return false;
    };
    for (TSqlScanner::TPiece piece; scanner.Next(piece);) {
      if (piece.Kind == TSqlScanner::TKind::QuotedName && piece.End >= piece.Begin + 2 &&
          written(std::string_view(select).substr(piece.Begin + 1, piece.End - piece.Begin - 2)))
        return true;
      if (piece.Kind != TSqlScanner::TKind::Text) continue;
      for (size_t at = piece.Begin; at < piece.End;) {
        if (!IsSqlNameCharacter(select[at])) {
          ++at;
          continue;
        }
        const size_t begin = at;
        while (at < piece.End && IsSqlNameCharacter(select[at])) ++at;
        if (written(std::string_view(select).substr(begin, at - begin))) return true;
      }
    }
    return false;
  }

  void RefuseLostPass(const char* statement) const {
    if (!FConnection->InTransaction())
      throw EDatabaseError(
          "the pass's transaction was rolled back by an earlier error; its writes are not run "
          "again outside it",
          statement);
  }

  TServerTarget FTarget;
  std::shared_ptr<TOdbcConnection> FConnection;
  bool FMariadb;
  bool FPass = false;
  bool FPassInTransaction = false;
  // Whether the transaction of Begin has had a write: until then a deadlock that ends it loses
  // nothing of the caller's, and its pass begins it again.
  bool FTransactionWrote = false;
  // Whether the transaction of Begin holds a pass's tables whole (HoldTables).
  bool FHeldWhole = false;
  TOdbcInsertBatch FBatch;
  TMariadbFreeDisk FFreeDisk;
  TPassRows FPassRows;
  std::vector<std::string> FPassWritten;
  std::shared_ptr<TOdbcAheadReader> FAhead;
};

}  // namespace

// MariaDB's driver takes the connection's character set from its CHARSET keyword alone (it
// refuses SET NAMES), and its default holds no four-byte character: a target that names none
// is connected again with utf8mb4.
bool FourByteText(TOdbcConnection& connection) {
  return connection.Value(
             "select @@character_set_client = 'utf8mb4' and "
             "@@character_set_results = 'utf8mb4'") == "1";
}

bool NamesCharset(const std::string& connectionString) {
  return LowerText(connectionString).find("charset") != std::string::npos;
}

std::shared_ptr<TOdbcConnection> OpenOdbcSession(const TServerTarget& target) {
  if (!target.Problem.empty()) throw EDatabaseError("cannot use the target " + target.Problem, "");
  auto connection = std::make_shared<TOdbcConnection>(target.ConnectionString, target.Shown);
  if (IsMariadb(connection->DbmsName())) {
    if (!FourByteText(*connection)) {
      if (NamesCharset(target.ConnectionString))
        throw EDatabaseError("cannot use " + target.Shown +
                                 ": its CHARSET is not utf8mb4, and the job's text is UTF-8 "
                                 "with four-byte characters",
                             "");
      std::string withCharset = target.ConnectionString;
      if (!withCharset.empty() && withCharset.back() != ';') withCharset += ';';
      connection = std::make_shared<TOdbcConnection>(withCharset + "CHARSET=utf8mb4", target.Shown);
    }
    for (const char* setting : kMariadbSession) connection->RunOnEverySession(setting);
    connection->ReadUtf8Bytes();
  } else if (!IsPostgresql(connection->DbmsName())) {
    throw EDatabaseError("cannot use " + target.Shown + ": its server is " +
                             connection->DbmsName() +
                             ", and the job's statements are known only for MariaDB and "
                             "PostgreSQL",
                         "");
  }
  return connection;
}

std::unique_ptr<TDatabase> OpenOdbcDatabase(const TServerTarget& target) {
  return std::make_unique<TOdbcDatabase>(target, OpenOdbcSession(target));
}
