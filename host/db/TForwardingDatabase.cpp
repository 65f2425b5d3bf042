// Every call handed on as it came.
#include "host/db/TForwardingDatabase.h"

#include "host/db/TLedgerLock.h"

// Passes each call to the borrowed inner database and returns its result or lets its exception
// through; no state is kept here. A wrapper derived from this class overrides the calls it
// changes. The others go straight to the inner database, so selects given to ReadAhead or
// SendAhead do not pass through a wrapper's own Open.
void TForwardingDatabase::Execute(const std::string& sql) {
  FInner.Execute(sql);
}

std::unique_ptr<TDataSet> TForwardingDatabase::Open(const std::string& sql) {
  return FInner.Open(sql);
}

TDatabaseKind TForwardingDatabase::Kind() const {
  return FInner.Kind();
}

std::string TForwardingDatabase::Describe() const {
  return FInner.Describe();
}

// The inherited Flush does nothing, so without this one a failure still on its way in the inner
// database would not be raised here.
void TForwardingDatabase::Flush() {
  FInner.Flush();
}

std::vector<std::unique_ptr<TDataSet>> TForwardingDatabase::ReadAhead(
    const std::vector<std::string>& selects) {
  return FInner.ReadAhead(selects);
}

std::unique_ptr<TDatabase::TPendingAnswers> TForwardingDatabase::SendAhead(
    const std::vector<std::string>& selects) {
  return FInner.SendAhead(selects);
}

// Writes in the result still points at the list the inner database gave, not at a copy.
TDatabase::TUncommitted TForwardingDatabase::Uncommitted() const {
  return FInner.Uncommitted();
}

std::unordered_set<std::string> TForwardingDatabase::ByteEqualColumns(const std::string& table) {
  return FInner.ByteEqualColumns(table);
}

void TForwardingDatabase::Begin() {
  FInner.Begin();
}

void TForwardingDatabase::Commit() {
  FInner.Commit();
}

void TForwardingDatabase::Rollback() {
  FInner.Rollback();
}

// Handed on as a group, since the inherited version would call Begin, and the inner database could
// not make it a savepoint of its open pass.
void TForwardingDatabase::BeginGroup() {
  FInner.BeginGroup();
}

void TForwardingDatabase::CommitGroup() {
  FInner.CommitGroup();
}

void TForwardingDatabase::RollbackGroup() {
  FInner.RollbackGroup();
}

void TForwardingDatabase::BeginPass(const TPassTables& tables) {
  FInner.BeginPass(tables);
}

void TForwardingDatabase::EndPass() {
  FInner.EndPass();
}

void TForwardingDatabase::RollbackPass() {
  FInner.RollbackPass();
}

bool TForwardingDatabase::InPass() const {
  return FInner.InPass();
}

bool TForwardingDatabase::PassInTransaction() const {
  return FInner.PassInTransaction();
}

TDatabase::TPassRows TForwardingDatabase::PassRows() const {
  return FInner.PassRows();
}

void TForwardingDatabase::HoldTables(const TPassTables& tables) {
  FInner.HoldTables(tables);
}

std::unique_ptr<TLedgerLock> TForwardingDatabase::LedgerLock() {
  return FInner.LedgerLock();
}

// The one-argument PrivateCopy of the base class ends up here too, with an empty `leftOut`.
std::unique_ptr<TPrivateCopy> TForwardingDatabase::PrivateCopy(const std::string& table,
                                                               const std::string& leftOut) {
  return FInner.PrivateCopy(table, leftOut);
}

std::string TForwardingDatabase::ByteOrder() const {
  return FInner.ByteOrder();
}

const TBackendDialect& TForwardingDatabase::Dialect() const {
  return FInner.Dialect();
}
