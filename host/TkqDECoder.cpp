// The session: statements through the dialect adapter and the trace, user, launch, company data.
#include "host/TkqDECoder.h"

#include <algorithm>
#include <stdexcept>

#include "host/SessionInfo.h"
#include "host/TSessionReads.h"
#include "host/db/AdaptDialect.h"
#include "host/db/TDatabase.h"
#include "host/db/TQueryTemplate.h"

namespace {

// Carries a run's statements to the database while keeping the read cache in step with them. A
// write is announced to the cache before it is executed; a query goes to the cache, which answers
// from memory or opens it. Passes are opened and closed on the database and the cache together, in
// opposite orders. Company data is fetched by the same query path, so it shares the cache, the
// trace and the statement count.
constexpr TQueryTemplate kCompanyFormatLookup{.Table = "QZLCAA",
                                              .Selected = "CAA002, CAA003",
                                              .Pieces = {"select CAA002, CAA003 from QZLCAA"}};
constexpr TQueryTemplate kClosingLookup{
    .Table = "QZLCBA", .Selected = "CBA002", .Pieces = {"select CBA002 from QZLCBA"}};
static_assert(kCompanyFormatLookup.WellFormed() && kClosingLookup.WellFormed());
// The session reads keep these pointers, so the templates must have static lifetime.
constexpr const TQueryTemplate* kSessionLookups[] = {&kCompanyFormatLookup, &kClosingLookup};

}  // namespace

// Member order matters: Reads is built from Database and Trace, so both must be declared before
// it, and it is destroyed before them.
struct TkqDECoder::TImpl {
  explicit TImpl(std::unique_ptr<TDatabase> database) : Database(std::move(database)) {}
  std::unique_ptr<TDatabase> Database;
  std::function<void(const std::string&)> Trace;
  TSessionReads Reads{*Database, Trace};
  int64_t Statements = 0;
};

// Null is rejected before TImpl is built, because the initializer of Reads dereferences the
// database.
TkqDECoder::TkqDECoder(std::unique_ptr<TDatabase> database) {
  if (!database) throw std::invalid_argument("TkqDECoder: no database");
  FImpl = std::make_unique<TImpl>(std::move(database));
  FImpl->Reads.Declare(kSessionLookups);
}

TkqDECoder::~TkqDECoder() = default;

TDatabase& TkqDECoder::Database() {
  return *FImpl->Database;
}

// Reads holds a reference to this same function object, so assigning in place changes the trace
// for queries too.
void TkqDECoder::SetTrace(std::function<void(const std::string&)> trace) {
  FImpl->Trace = std::move(trace);
}

std::string TkqDECoder::GetSQLData(const std::string& statement, int /*mode*/) {
  ++FImpl->Statements;
  // Takes the text as given, before adaptation, and runs ahead of Execute, so the cache has
  // already reacted even if the statement then throws.
  FImpl->Reads.BeforeWrite(statement);
  // Must outlive the execution, since the adapted text may refer to this buffer.
  std::string rewritten;
  const std::string& adapted = AdaptDialect(statement, rewritten);
  if (FImpl->Trace) FImpl->Trace(adapted);
  FImpl->Database->Execute(adapted);
  return {};
}

std::unique_ptr<TDataSet> TkqDECoder::OpenQueryDataSet(const std::string& statement, int /*mode*/) {
  // Counts requests, including those answered from memory; what is read or sent ahead is not
  // counted.
  ++FImpl->Statements;
  return FImpl->Reads.Open(statement);
}

void TkqDECoder::DeclareLookups(std::span<const TQueryTemplate* const> lookups) {
  FImpl->Reads.Declare(lookups);
}

void TkqDECoder::DeclarePassInsert(std::string head, std::vector<std::string> columns) {
  FImpl->Reads.DeclarePassInsert(std::move(head), std::move(columns));
}

// The database goes first: if it throws, the cache has not begun a pass.
void TkqDECoder::BeginPass(const TPassTables& tables, std::vector<std::string> own) {
  FImpl->Database->BeginPass(tables);
  FImpl->Reads.BeginPass(tables, std::move(own));
}

// The cache leaves the pass first, so it is already out of it if the database throws while ending
// it.
void TkqDECoder::EndPass() {
  FImpl->Reads.EndPass();
  FImpl->Database->EndPass();
}

void TkqDECoder::RollbackPass() {
  FImpl->Reads.EndPass();
  FImpl->Database->RollbackPass();
}

bool TkqDECoder::InPass() const {
  return FImpl->Database->InPass();
}

void TkqDECoder::Flush() {
  FImpl->Database->Flush();
}

void TkqDECoder::SetReadCache(bool enabled) {
  FImpl->Reads.SetEnabled(enabled);
}

void TkqDECoder::DropReadCache() {
  FImpl->Reads.Drop();
}

void TkqDECoder::ReadAhead(const std::vector<std::string>& statements) {
  FImpl->Reads.ReadAhead(statements);
}

void TkqDECoder::SendAhead(const std::vector<std::string>& statements) {
  FImpl->Reads.SendAhead(statements);
}

void TkqDECoder::CollectAhead() {
  FImpl->Reads.CollectAhead();
}

bool TkqDECoder::ReadsAhead() const {
  return FImpl->Reads.ReadsAhead();
}

void TkqDECoder::SetKeySetReads(bool enabled) {
  FImpl->Reads.SetKeySetReads(enabled);
}

int64_t TkqDECoder::Statements() const {
  return FImpl->Statements;
}

int64_t TkqDECoder::AnsweredFromMemory() const {
  return FImpl->Reads.AnsweredFromMemory();
}

size_t TkqDECoder::CachedResults() const {
  return FImpl->Reads.CachedResults();
}

size_t TkqDECoder::CachedBytes() const {
  return FImpl->Reads.CachedBytes();
}

size_t TkqDECoder::MaxCachedBytes() {
  return TSessionReads::MaxCachedBytes();
}

// The user id comes from a member without a statement; an unknown node or key gives an empty
// string. Both date format keys choose the same statement, so with the cache on, the second can be
// answered from the first's result.
std::string TkqDECoder::GetInfo(int node, const std::string& key) {
  if (node == kUserNode && key == kUserKey) return FUserId;
  if (node != kCompanyNode) return {};
  const TQueryTemplate* select = nullptr;
  if (key == kDateFormatFlagKey || key == kDateFormatKey) {
    select = &kCompanyFormatLookup;
  } else if (key == kClosingYearMonthKey) {
    select = &kClosingLookup;
  } else {
    return {};
  }
  // Read through the session, so a run's read cache answers the repeats and nothing else does.
  std::unique_ptr<TDataSet> row = OpenQueryDataSet(StatementText(*select, {}), 0);
  // The key doubles as the column name, so a new key must match a column its lookup selects.
  return row->FieldByName(key).AsString();
}

// A missing parameter and one set to empty look the same to the caller.
std::string TkqDECoder::GetReceiveValue(const std::string& name) const {
  auto found = FLaunchParameters.find(name);
  return found == FLaunchParameters.end() ? std::string() : found->second;
}

// Setting a name again replaces its earlier value.
void TkqDECoder::SetLaunchParameter(const std::string& name, std::string value) {
  FLaunchParameters[name] = std::move(value);
}
