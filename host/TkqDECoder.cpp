// The session: statements through the dialect adapter and the trace, user, launch, company data.
#include "host/TkqDECoder.h"

#include <stdexcept>

#include "host/SessionInfo.h"
#include "host/db/AdaptDialect.h"

namespace {

constexpr const char* kCompanyFormatSelect = "select CAA002, CAA003 from QZLCAA";
constexpr const char* kClosingSelect = "select CBA002 from QZLCBA";

}  // namespace

TkqDECoder::TkqDECoder(std::unique_ptr<TDatabase> database) : FDatabase(std::move(database)) {
  if (!FDatabase) throw std::invalid_argument("TkqDECoder: no database");
}

TkqDECoder::~TkqDECoder() = default;

std::string TkqDECoder::GetSQLData(const std::string& statement, int /*mode*/) {
  std::string adapted = AdaptDialect(statement);
  ++FStatements;
  if (FReadCache) FReadCache->BeforeStatement(FShapes.Access(adapted));
  if (FTrace) FTrace(adapted);
  FDatabase->Execute(adapted);
  return {};
}

std::unique_ptr<TDataSet> TkqDECoder::OpenQueryDataSet(const std::string& statement, int /*mode*/) {
  std::string adapted = AdaptDialect(statement);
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
  const TStatementAccess& access = FShapes.Access(adapted);
  if (FTrace) FTrace(adapted);
  if (!FReadCache->MayKeep(access)) {
    FReadCache->BeforeStatement(access);
    return FDatabase->Open(adapted);
  }
  return FReadCache->Keep(adapted, access, FDatabase->Open(adapted));
}

void TkqDECoder::SetReadCache(bool enabled) {
  if (!enabled) {
    FReadCache.reset();
  } else if (!FReadCache) {
    FReadCache = std::make_unique<TReadCache>(*FDatabase);
  }
}

void TkqDECoder::DropReadCache() {
  if (FReadCache) FReadCache->Clear();
}

std::string TkqDECoder::GetInfo(int node, const std::string& key) {
  if (node == kUserNode && key == kUserKey) return FUserId;
  if (node != kCompanyNode) return {};
  const char* select = nullptr;
  if (key == kDateFormatFlagKey || key == kDateFormatKey) {
    select = kCompanyFormatSelect;
  } else if (key == kClosingYearMonthKey) {
    select = kClosingSelect;
  } else {
    return {};
  }
  // Read through the session, so a run's read cache answers the repeats and nothing else does.
  std::unique_ptr<TDataSet> row = OpenQueryDataSet(select, 0);
  return row->FieldByName(key).AsString();
}

std::string TkqDECoder::GetReceiveValue(const std::string& name) const {
  auto found = FLaunchParameters.find(name);
  return found == FLaunchParameters.end() ? std::string() : found->second;
}

void TkqDECoder::SetLaunchParameter(const std::string& name, std::string value) {
  FLaunchParameters[name] = std::move(value);
}
