// Reading a PostgreSQL select through a window of rows: streamed in single-row mode, or fetched
// from a cursor inside a transaction.
#include "host/db/pg/TPgDataSet.h"

#include <algorithm>
#include <string>

#include "host/db/TSqlScanner.h"
#include "platform/EDatabaseError.h"
#include "platform/TextCase.h"
#include "platform/TextToNumber.h"

namespace {

// Rows read ahead. A result that fits is read whole at once and its connection freed at
// once, so the many small lookups never hold a connection of their own.
constexpr size_t kWindowRows = 128;
constexpr const char* kCountPrefix = "select count(*) from (";
constexpr const char* kCountSuffix = ") as varnex_counted";
constexpr int kFetchRows = 128;
// Each later fetch of a cursor takes twice the rows of the one before, up to this many: a long
// select costs few round trips, and a data set still holds a bounded window.
constexpr int kMaxFetchRows = 4096;
constexpr const char* kSourceSavepoint = "savepoint varnex_source";
constexpr const char* kSourceRollback = "rollback to savepoint varnex_source";
constexpr const char* kSourceRelease = "release savepoint varnex_source";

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

// One select (or values) only: what a cursor can be declared for. Anything else is read whole.
bool Cursorable(std::string_view sql) {
  const std::string_view text = WithoutTrailingSemicolons(sql);
  if (!IsOneSqlStatement(text)) return false;
  const std::string first = SqlFirstWord(text);
  return first == "select" || first == "with" || first == "values" || first == "table";
}

}  // namespace

TPgDataSet::TPgDataSet(std::shared_ptr<TPgConnectionPool> pool, std::string sql)
    : TDataSet(std::move(sql)), FPool(std::move(pool)) {
  Start();
}

TPgDataSet::TPgDataSet(std::shared_ptr<TPgConnectionPool> pool, std::string sql, TPgResult whole)
    : TDataSet(std::move(sql)), FPool(std::move(pool)) {
  TakeNames(whole.get());
  KeepWhole(std::move(whole));
}

TPgDataSet::~TPgDataSet() {
  StopStream();
}

void TPgDataSet::Start() {
  std::shared_ptr<TPgConnection> connection = FPool->AcquireForSelect(Statement());
  // Inside a transaction the select must not hold the connection: most are lookups that end
  // within one window and are read at once, as outside; a larger one is read to its end
  // unkept (a cancel would abort the transaction) and starts over as a cursor.
  if (connection.get() == FPool->Transaction() && Cursorable(Statement())) {
    // In a pass whose open savepoint holds no write yet (its source lines, read right after
    // its delete), a larger one is cancelled and its savepoint rolled back to instead.
    const bool cancellable = FPool->PassGroupEmpty();
    // In a pass inside a caller's transaction its source lines get a savepoint of their own, so
    // that they too are cancelled instead of read through twice.
    const bool ownSavepoint = !cancellable && FPool->TakePassFirstSelect();
    if (ownSavepoint) connection->Run(kSourceSavepoint);
    if (!StartWithinWindow(*connection, cancellable || ownSavepoint)) {
      if (cancellable) FPool->RollbackGroupInPass();
      if (ownSavepoint) connection->RunAll({kSourceRollback, kSourceRelease});
      StartCursor(std::move(connection));
    } else if (ownSavepoint) {
      connection->Run(kSourceRelease);
    }
    return;
  }
  // Nor may it hold the connection whose session holds the ledger's lock, which every write
  // needs: a select larger than one window starts over on another.
  if (FPool->KeepsFree(*connection)) {
    if (StartWithinWindow(*connection)) return;
    connection = FPool->MoveLargeSelect(Statement());
  }
  // Inside a transaction opened by a statement every statement must use this connection, so
  // the rows are read whole instead of streamed (asked before the select makes it busy).
  FWhole = connection->InTransaction();
  TPgResult first = connection->StartStream(Statement());
  TakeNames(first.get());
  if (PQresultStatus(first.get()) != PGRES_SINGLE_TUPLE) {
    KeepWhole(std::move(first));
    return;
  }
  Keep(std::move(first));
  FConnection = std::move(connection);
  FConnection->Leased = true;
  Fill();
}

bool TPgDataSet::StartWithinWindow(TPgConnection& connection, bool cancellable) {
  TPgResult first = connection.StartStream(Statement());
  TakeNames(first.get());
  if (PQresultStatus(first.get()) != PGRES_SINGLE_TUPLE) {
    KeepWhole(std::move(first));
    return true;
  }
  Keep(std::move(first));
  while (FRows.size() <= kWindowRows) {
    TPgResult next = connection.NextInStream(Statement());
    if (!next) return true;
    Keep(std::move(next));
  }
  connection.AbandonStream(cancellable);
  FRows.clear();
  FRowsRead = 0;
  return false;
}

void TPgDataSet::StartCursor(std::shared_ptr<TPgConnection> connection) {
  std::string name;
  TPgResult rows = connection->OpenCursor(std::string(WithoutTrailingSemicolons(Statement())),
                                          Statement(), kFetchRows, &name);
  FCursor = std::move(name);
  FFetchRows = kFetchRows;
  FCursorGeneration = connection->CursorGeneration();
  FConnection = std::move(connection);
  TakeFetched(std::move(rows));
}

void TPgDataSet::TakeNames(const PGresult* result) {
  FNames.clear();
  FIndexes.clear();
  for (int i = 0; i < PQnfields(result); ++i) {
    const char* name = PQfname(result, i);
    FNames.push_back(Shown(name));
  }
}

void TPgDataSet::KeepWhole(TPgResult result) {
  // A text of several statements does not stream: its last result comes whole.
  if (PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) > 0)
    Keep(std::move(result));
}

void TPgDataSet::Keep(TPgResult rows) {
  FRowsRead += PQntuples(rows.get());
  FRows.push_back(std::move(rows));
}

void TPgDataSet::Fill() {
  if (!FCursor.empty()) {
    if (FRows.empty()) Fetch();
    return;
  }
  while (FConnection && (FWhole || FRows.size() < kWindowRows)) {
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
    Keep(std::move(next));
  }
}

void TPgDataSet::Fetch() {
  TPgResult rows;
  try {
    FFetchRows = std::min(2 * FFetchRows, kMaxFetchRows);
    rows =
        FConnection->RunAs("fetch " + std::to_string(FFetchRows) + " from " + FCursor, Statement());
  } catch (...) {
    FCursor.clear();
    Release();
    throw;
  }
  TakeFetched(std::move(rows));
}

void TPgDataSet::TakeFetched(TPgResult rows) {
  const int count = PQntuples(rows.get());
  // The first fetch names the columns, also when it brings no row.
  if (FRowsRead == 0) TakeNames(rows.get());
  if (count < FFetchRows) StopStream();
  if (count > 0) Keep(std::move(rows));
}

void TPgDataSet::Release() {
  if (!FConnection) return;
  if (FCursor.empty()) FConnection->Leased = false;
  FConnection.reset();
}

void TPgDataSet::StopStream() {
  if (!FConnection) return;
  if (!FCursor.empty()) {
    FConnection->CloseCursorLater(std::move(FCursor), FCursorGeneration);
    FCursor.clear();
  } else {
    FConnection->AbandonStream();
  }
  Release();
}

bool TPgDataSet::IsEmpty() {
  return FRowsRead == 0;
}

int64_t TPgDataSet::RecordCount() {
  if (!FConnection) return FRowsRead;
  if (FCount < 0) {
    // Counted by the server (on another connection when streaming): the rows are not fetched.
    std::string count = kCountPrefix;
    count.append(WithoutTrailingSemicolons(Statement())).append(kCountSuffix);
    TPgResult counted = FPool->Acquire()->Run(count);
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
  FRowInFront = 0;
  FRowsRead = 0;
  FRowsPassed = 0;
  FCount = -1;
  Start();
}

void TPgDataSet::Next() {
  if (FRows.empty()) return;
  ++FRowsPassed;
  if (++FRowInFront < PQntuples(FRows.front().get())) return;
  FRows.pop_front();
  FRowInFront = 0;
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
  // Made at the first lookup by name: most answers are only copied, column by column.
  if (FIndexes.empty()) {
    // The first of equal names wins, as a lookup by name would find it.
    for (size_t i = 0; i < FNames.size(); ++i)
      FIndexes.emplace(LowerText(FNames[i]), static_cast<int>(i));
  }
  auto found = FIndexes.find(LowerText(name));
  return found == FIndexes.end() ? -1 : found->second;
}

std::string_view TPgDataSet::FieldText(int index) {
  const PGresult* row = FRows.front().get();
  return {PQgetvalue(row, FRowInFront, index),
          static_cast<size_t>(PQgetlength(row, FRowInFront, index))};
}

bool TPgDataSet::FieldIsNull(int index) {
  return PQgetisnull(FRows.front().get(), FRowInFront, index) != 0;
}
