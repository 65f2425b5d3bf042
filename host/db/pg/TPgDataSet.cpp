// Streaming a PostgreSQL select in single-row mode through a window of rows.
#include "host/db/pg/TPgDataSet.h"

#include "platform/EDatabaseError.h"
#include "platform/TextToNumber.h"

namespace {

// Rows read ahead. A result that fits is read whole at once and its connection freed at
// once, so the many small lookups never hold a connection of their own.
constexpr size_t kWindowRows = 128;
constexpr const char* kCountPrefix = "select count(*) from (";
constexpr const char* kCountSuffix = ") as varnex_counted";

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// The select without a trailing `;`, so it can stand inside a subquery.
// The server folds unquoted names to lower case; the suite writes its columns in upper case,
// so a folded name is shown that way (messages then name KAB007, as on SQLite). A quoted name
// with capitals of its own is kept as given.
std::string Shown(std::string_view name) {
  std::string shown(name);
  for (char c : shown) {
    if (c >= 'A' && c <= 'Z') return shown;
  }
  for (char& c : shown) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return shown;
}

std::string_view Bare(std::string_view sql) {
  size_t end = sql.find_last_not_of(" \t\r\n;");
  return end == std::string_view::npos ? std::string_view{} : sql.substr(0, end + 1);
}

}  // namespace

TPgDataSet::TPgDataSet(std::shared_ptr<TPgConnectionPool> pool, std::string sql)
    : TDataSet(std::move(sql)), FPool(std::move(pool)) {
  Start();
}

TPgDataSet::~TPgDataSet() {
  StopStream();
}

void TPgDataSet::Start() {
  TPgConnection& connection = FPool->Acquire();
  // Inside a caller's transaction every statement must use this connection, so the rows are
  // read whole instead of streamed (asked before the select makes the connection busy).
  FWhole = connection.InTransaction();
  TPgResult first = connection.StartStream(Statement());
  FNames.clear();
  FIndexes.clear();
  for (int i = 0; i < PQnfields(first.get()); ++i) {
    const char* name = PQfname(first.get(), i);
    FNames.push_back(Shown(name));
    // The first of equal names wins, as a lookup by name would find it.
    FIndexes.emplace(Lowered(name), i);
  }
  if (PQresultStatus(first.get()) != PGRES_SINGLE_TUPLE) return;
  FRows.push_back(std::move(first));
  FRowsRead = 1;
  FConnection = &connection;
  FConnection->Leased = true;
  Fill();
}

void TPgDataSet::Fill() {
  while (FConnection != nullptr && (FWhole || FRows.size() < kWindowRows)) {
    TPgResult next;
    try {
      next = FConnection->NextInStream(Statement());
    } catch (...) {
      Release();
      throw;
    }
    if (!next) {
      Release();
      break;
    }
    FRows.push_back(std::move(next));
    ++FRowsRead;
  }
}

void TPgDataSet::Release() {
  if (FConnection == nullptr) return;
  FConnection->Leased = false;
  FConnection = nullptr;
}

void TPgDataSet::StopStream() {
  if (FConnection == nullptr) return;
  FConnection->AbandonStream();
  Release();
}

bool TPgDataSet::IsEmpty() {
  return FRowsRead == 0;
}

int64_t TPgDataSet::RecordCount() {
  if (FConnection == nullptr) return FRowsRead;
  if (FCount < 0) {
    // Counted by the server on another connection: the rows are not fetched for it.
    std::string count = kCountPrefix;
    count.append(Bare(Statement())).append(kCountSuffix);
    TPgResult counted = FPool->Acquire().Run(count);
    FCount = TextToInteger(PQgetvalue(counted.get(), 0, 0)).value_or(0);
  }
  return FCount;
}

bool TPgDataSet::Eof() {
  return FRows.empty();
}

void TPgDataSet::First() {
  if (FRowsPassed == 0) return;
  StopStream();
  FRows.clear();
  FRowsRead = 0;
  FRowsPassed = 0;
  FCount = -1;
  Start();
}

void TPgDataSet::Next() {
  if (FRows.empty()) return;
  FRows.pop_front();
  ++FRowsPassed;
  if (FRows.empty()) Fill();
}

int TPgDataSet::FieldCount() {
  return static_cast<int>(FNames.size());
}

std::string TPgDataSet::FieldName(int index) {
  if (index < 0 || index >= FieldCount()) return {};
  return FNames[static_cast<size_t>(index)];
}

int TPgDataSet::FieldIndex(std::string_view name) {
  auto found = FIndexes.find(Lowered(name));
  return found == FIndexes.end() ? -1 : found->second;
}

std::string_view TPgDataSet::FieldText(int index) {
  const PGresult* row = FRows.front().get();
  return {PQgetvalue(row, 0, index), static_cast<size_t>(PQgetlength(row, 0, index))};
}

bool TPgDataSet::FieldIsNull(int index) {
  return PQgetisnull(FRows.front().get(), 0, index) != 0;
}
