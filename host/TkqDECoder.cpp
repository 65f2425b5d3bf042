// The session: statements through the dialect adapter and the trace, user, launch, company data.
#include "host/TkqDECoder.h"

#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "host/SessionInfo.h"
#include "host/db/AdaptDialect.h"
#include "host/db/TKeptDataSet.h"
#include "host/db/TQueryTemplate.h"
#include "host/db/TSqlScanner.h"

namespace {

constexpr TQueryTemplate kCompanyFormatLookup{.Table = "QZLCAA",
                                              .Selected = "CAA002, CAA003",
                                              .Pieces = {"select CAA002, CAA003 from QZLCAA"}};
constexpr TQueryTemplate kClosingLookup{
    .Table = "QZLCBA", .Selected = "CBA002", .Pieces = {"select CBA002 from QZLCBA"}};
static_assert(kCompanyFormatLookup.WellFormed() && kClosingLookup.WellFormed());

}  // namespace

TkqDECoder::TkqDECoder(std::unique_ptr<TDatabase> database) : FDatabase(std::move(database)) {
  if (!FDatabase) throw std::invalid_argument("TkqDECoder: no database");
}

TkqDECoder::~TkqDECoder() = default;

std::string TkqDECoder::GetSQLData(const std::string& statement, int /*mode*/) {
  std::string rewritten;
  const std::string& adapted = AdaptDialect(statement, rewritten);
  ++FStatements;
  if (FReadCache) {
    const TStatementAccess& access = FShapes.Access(adapted);
    FReadCache->BeforeStatement(access);
    FAhead.BeforeStatement(adapted, access);
    // What a delete or an unknown statement may drop is asked again (an insert drops little).
    if (access.Kind != TStatementAccess::Write || SqlFirstWord(adapted) != "insert")
      FAskedAhead.clear();
  }
  if (FTrace) FTrace(adapted);
  FDatabase->Execute(adapted);
  return {};
}

std::unique_ptr<TDataSet> TkqDECoder::OpenQueryDataSet(const std::string& statement, int /*mode*/) {
  std::string rewritten;
  const std::string& adapted = AdaptDialect(statement, rewritten);
  ++FStatements;
  if (!FReadCache) {
    if (FTrace) FTrace(adapted);
    return FDatabase->Open(adapted);
  }
  // A kept answer is still good: a write drops the answers it could change.
  if (std::unique_ptr<TDataSet> kept = FReadCache->Find(adapted)) {
    ++FAnsweredFromMemory;
    if (FTrace) FTrace(adapted + kFromMemoryMark);
    return kept;
  }
  if (std::unique_ptr<TDataSet> ahead = FAhead.Find(adapted)) {
    ++FAnsweredFromMemory;
    if (FTrace) FTrace(adapted + kFromMemoryMark);
    return ahead;
  }
  const TStatementAccess& access = FShapes.Access(adapted);
  if (FTrace) FTrace(adapted);
  if (!FReadCache->MayKeep(access)) {
    FReadCache->BeforeStatement(access);
    return FDatabase->Open(adapted);
  }
  return FReadCache->Keep(adapted, access, FDatabase->Open(adapted));
}

bool TkqDECoder::ReadsAhead() const {
  return FReadCache && FDatabase->Kind() == TDatabaseKind::Postgresql;
}

std::optional<TLiteralEqualities> TkqDECoder::WrittenLookup(const std::string& sql,
                                                            const TStatementAccess& access) {
  if (!FReadCache->MayReadAhead(access)) return std::nullopt;
  std::optional<TLiteralEqualities> select = FAhead.SelectedBy(sql);
  if (select && !FAhead.KnowsColumns(select->Table))
    FAhead.SetColumns(select->Table, FDatabase->ByteEqualColumns(select->Table));
  return select;
}

void TkqDECoder::ReadAhead(const std::vector<std::string>& statements) {
  if (!ReadsAhead()) return;
  struct TWanted {
    std::string Sql;
    // A copy: the shapes' reading of a text beyond their bound is overwritten by the next.
    TStatementAccess Access;
    std::optional<TLiteralEqualities> Written;  // set for a lookup of a table the run writes
  };
  std::vector<TWanted> wanted;
  std::unordered_set<std::string> seen;
  if (FAskedAhead.size() > kMaxAskedAhead) FAskedAhead.clear();
  for (const std::string& statement : statements) {
    // Most lookups repeat: one asked before is answered from memory or opened in its turn.
    if (!FAskedAhead.insert(std::hash<std::string>{}(statement)).second) continue;
    std::string rewritten;
    const std::string& adapted = AdaptDialect(statement, rewritten);
    if (FReadCache->Has(adapted) || FAhead.Holds(adapted) || !seen.insert(adapted).second) continue;
    const TStatementAccess& access = FShapes.Access(adapted);
    if (FReadCache->MayKeep(access)) {
      wanted.push_back({adapted, access, std::nullopt});
      continue;
    }
    std::optional<TLiteralEqualities> select = WrittenLookup(adapted, access);
    if (!select) continue;
    wanted.push_back({adapted, access, std::move(select)});
  }
  if (wanted.empty()) return;
  std::vector<std::string> selects;
  selects.reserve(wanted.size());
  for (const TWanted& w : wanted) {
    if (FTrace) FTrace(w.Sql + kReadAheadMark);
    selects.push_back(w.Sql);
  }
  FReadAheadSent += static_cast<int64_t>(selects.size());
  std::vector<std::unique_ptr<TDataSet>> answers = FDatabase->ReadAhead(selects);
  for (size_t i = 0; i < answers.size() && i < wanted.size(); ++i) {
    if (!answers[i]) continue;
    if (!wanted[i].Written) {
      FReadCache->Keep(wanted[i].Sql, wanted[i].Access, std::move(answers[i]));
    } else {
      FAhead.Hold(wanted[i].Sql, *wanted[i].Written, KeptRowsOf(*answers[i]));
    }
  }
}

void TkqDECoder::SendAhead(const std::vector<std::string>& statements) {
  if (!ReadsAhead()) return;
  CollectAhead();
  if (FAskedAhead.size() > kMaxAskedAhead) FAskedAhead.clear();
  std::vector<std::string> selects;
  for (const std::string& statement : statements) {
    const size_t hash = std::hash<std::string>{}(statement);
    if (FAskedAhead.contains(hash)) continue;
    std::string rewritten;
    const std::string& adapted = AdaptDialect(statement, rewritten);
    if (FReadCache->Has(adapted) || FAhead.Holds(adapted)) {
      FAskedAhead.insert(hash);
      continue;
    }
    // A copy: the shapes' reading of a text beyond their bound is overwritten by the next.
    const TStatementAccess access = FShapes.Access(adapted);
    bool ledger = false;
    if (!FReadCache->MayKeep(access)) {
      // A lookup of a table the run writes, read apart from the writes not committed yet: only
      // where none of them is a row it can select; those still to come drop its answer.
      std::optional<TLiteralEqualities> select = WrittenLookup(adapted, access);
      if (!select) continue;
      if (FDatabase->InPass()) {
        // None of the pass's writes, all of its own kind, is committed yet: only a lookup of
        // rows the pass cannot write reads apart what the pass reads.
        if (!OutsidePassRows(*select, FDatabase->PassRows())) continue;
      } else {
        const TDatabase::TUncommitted uncommitted = FDatabase->Uncommitted();
        const auto accessOf = [this](const std::string& write) { return FShapes.Access(write); };
        if (uncommitted.Writes == nullptr ||
            !FAhead.UnseenByUncommitted(*select, uncommitted.Generation, *uncommitted.Writes,
                                        accessOf))
          continue;
      }
      FAhead.HoldPending(adapted, *select);
      ledger = true;
    }
    FAskedAhead.insert(hash);
    if (FTrace) FTrace(adapted + kReadAheadMark);
    FSent.push_back({adapted, access, ledger});
    selects.push_back(adapted);
  }
  if (selects.empty()) return;
  FReadAheadSent += static_cast<int64_t>(selects.size());
  FPending = FDatabase->SendAhead(selects);
}

bool TkqDECoder::OutsidePassRows(const TLiteralEqualities& select,
                                 const TDatabase::TPassRows& rows) const {
  if (rows.Table.empty() || select.Table != rows.Table ||
      !FAhead.ByteEqual(rows.Table, rows.Column))
    return false;
  const auto trimmed = [](std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
  };
  for (const TLiteralEqualities::TTerm& term : select.Terms) {
    if (term.Column == rows.Column && !term.Null && trimmed(term.Value) != trimmed(rows.Value))
      return true;
  }
  return false;
}

void TkqDECoder::CollectAhead() {
  if (!FPending) return;
  const std::unique_ptr<TDatabase::TPendingAnswers> pending = std::move(FPending);
  const std::vector<TSent> sent = std::move(FSent);
  FSent.clear();
  std::vector<std::unique_ptr<TDataSet>> answers = pending->Take();
  std::unique_ptr<TDataSet> nothing;
  for (size_t i = 0; i < sent.size(); ++i) {
    std::unique_ptr<TDataSet>& answer = answers.size() > i ? answers[i] : nothing;
    if (sent[i].Ledger) {
      // Still held unless a write since could have changed it.
      if (answer) {
        FAhead.Fill(sent[i].Sql, KeptRowsOf(*answer));
      } else {
        FAhead.Forget(sent[i].Sql);
      }
      continue;
    }
    // A table the run wrote since the sending may have changed under the answer.
    if (!answer || !FReadCache || FReadCache->Has(sent[i].Sql) ||
        !FReadCache->MayKeep(sent[i].Access))
      continue;
    FReadCache->Keep(sent[i].Sql, sent[i].Access, std::move(answer));
  }
}

void TkqDECoder::SetReadCache(bool enabled) {
  if (!enabled) {
    FPending.reset();
    FSent.clear();
    FAhead.Clear();
    FAskedAhead.clear();
    FReadCache.reset();
  } else if (!FReadCache) {
    FReadCache = std::make_unique<TReadCache>(*FDatabase);
  }
}

void TkqDECoder::DropReadCache() {
  FPending.reset();
  FSent.clear();
  FAhead.Clear();
  FAskedAhead.clear();
  if (FReadCache) FReadCache->Clear();
}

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
  return row->FieldByName(key).AsString();
}

std::string TkqDECoder::GetReceiveValue(const std::string& name) const {
  auto found = FLaunchParameters.find(name);
  return found == FLaunchParameters.end() ? std::string() : found->second;
}

void TkqDECoder::SetLaunchParameter(const std::string& name, std::string value) {
  FLaunchParameters[name] = std::move(value);
}
