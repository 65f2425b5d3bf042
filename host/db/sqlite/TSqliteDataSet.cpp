// Stepping, spooling and the text form of SQLite's values for the data sets of this backend.
#include "host/db/sqlite/TSqliteDataSet.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "host/db/sqlite/SqliteErrorText.h"
#include "platform/EDatabaseError.h"
#include "platform/TextCase.h"

namespace {

// Above this many columns a name index pays for itself (select * of a joined header and line).
constexpr int kIndexedColumnCount = 8;

// Shortest text that reads back as the same double; fixed notation for the magnitudes a person
// writes (as the server database prints them), so 2.0 gives "2" and 12.5 gives "12.5".
void AppendReal(double value, std::string& out) {
  char buffer[400];
  // Most stored numbers are whole (quantities, counts): their text is their integer's ("-0"
  // keeps its sign the general way).
  if (value == std::trunc(value) && std::fabs(value) < 1e15 &&
      (value != 0 || !std::signbit(value))) {
    auto whole = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value));
    out.append(buffer, whole.ptr);
    return;
  }
  auto scientific =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<size_t>(scientific.ptr - buffer));
  size_t e = text.find('e');
  int exponent = 0;
  if (e != std::string_view::npos) {
    const char* from = text.data() + e + 1;
    if (*from == '+') ++from;
    std::from_chars(from, text.data() + text.size(), exponent);
  }
  if (e != std::string_view::npos && exponent >= -4 && exponent < 15) {
    auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    text = std::string_view(buffer, static_cast<size_t>(fixed.ptr - buffer));
  }
  out.append(text);
}

}  // namespace

TSqliteDataSet::TSqliteDataSet(std::string sql, std::shared_ptr<TSqliteConnection> connection)
    : TDataSet(std::move(sql)), FConnection(std::move(connection)) {
  TStatementLease lease = FConnection->Acquire(Statement());
  if (lease.MoreStatements) {
    throw EDatabaseError("a select must be a single statement", Statement());
  }
  const bool reads = sqlite3_stmt_readonly(lease.Get()) != 0;
  if (!reads) FConnection->BeforeWrite(lease.Access());
  FOpen.Mark(*FConnection, reads);
  Start(std::move(lease));
}

void TSqliteDataSet::ReadNames(sqlite3_stmt* statement) {
  FNamesRead = true;
  const int count = sqlite3_column_count(statement);
  FNames.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(statement, i);
    FNames.emplace_back(name != nullptr ? name : "");
  }
  FColumns.resize(FNames.size());
}

int64_t TSqliteDataSet::RecordCount() {
  if (FLease.Get() != nullptr) Detach();
  return FPosition + (FEof ? 0 : 1) + (FSpool ? FSpool->Rows() - FSpoolRead : 0);
}

void TSqliteDataSet::First() {
  if (FPosition == 0) return;
  StopStepping();
  Start(FConnection->Acquire(Statement()));
}

void TSqliteDataSet::Next() {
  if (FEof) return;
  ++FPosition;
  ++FRow;
  if (FLease.Get() != nullptr) {
    Step();
  } else {
    ReadSpooled();
  }
}

int TSqliteDataSet::FieldIndex(std::string_view name) {
  if (FNames.size() > static_cast<size_t>(kIndexedColumnCount)) {
    if (FIndex.empty()) {
      for (size_t i = FNames.size(); i-- > 0;) FIndex[LowerText(FNames[i])] = static_cast<int>(i);
    }
    auto found = FIndex.find(LowerText(name));
    return found == FIndex.end() ? -1 : found->second;
  }
  for (size_t i = 0; i < FNames.size(); ++i) {
    if (SameText(FNames[i], name)) return static_cast<int>(i);
  }
  return -1;
}

void TSqliteDataSet::Start(TStatementLease lease) {
  FLease = std::move(lease);
  FConnection->AddReader(this);
  FSpool.reset();
  FSpoolRead = 0;
  FFailure.reset();
  FPosition = 0;
  ++FRow;
  Step();
  FHasRows = !FEof;
}

void TSqliteDataSet::StopStepping() {
  if (FLease.Get() == nullptr) return;
  FConnection->RemoveReader(this);
  FLease.Release();
}

void TSqliteDataSet::Step() {
  int rc = FLease.Step();
  // A pooled statement is prepared again at its first step after the schema changed (a column
  // added to a table it selects with *): its columns are known only from then on.
  if (!FNamesRead) ReadNames(FLease.Get());
  if (rc == SQLITE_ROW) {
    FEof = false;
    return;
  }
  FEof = true;
  if (rc != SQLITE_DONE) {
    std::string message = SqliteErrorText(FLease.Handle(), FConnection->BusyTimeout());
    StopStepping();
    throw EDatabaseError(message, Statement());
  }
  StopStepping();  // done: nothing left to hold a snapshot for
}

// The current row and all after it go into the spool; an error on the way is kept and raised
// when the reader reaches the row where it happened, as stepping would have.
void TSqliteDataSet::Detach() {
  sqlite3_stmt* statement = FLease.Get();
  const int columns = static_cast<int>(FNames.size());
  const bool onRow = !FEof;
  if (onRow) {
    FSpool = std::make_unique<TRowSpool>();
    FSpool->Append(statement, columns);
    int rc;
    while ((rc = FLease.Step()) == SQLITE_ROW) FSpool->Append(statement, columns);
    if (rc != SQLITE_DONE) FFailure = SqliteErrorText(FLease.Handle(), FConnection->BusyTimeout());
  }
  StopStepping();
  if (onRow) {
    // The current row is the spool's first; values already read of it stay valid.
    FCells.resize(FNames.size());
    FSpool->Read(FCells);
    FSpoolRead = 1;
  }
}

void TSqliteDataSet::ReadSpooled() {
  if (FSpool->Read(FCells)) {
    ++FSpoolRead;
    return;
  }
  FEof = true;
  if (FFailure) throw EDatabaseError(*std::exchange(FFailure, std::nullopt), Statement());
}

const TSqliteDataSet::TColumn& TSqliteDataSet::Load(int index) {
  TColumn& column = FColumns[static_cast<size_t>(index)];
  if (column.LoadedAt == FRow) return column;
  const TSqliteCell cell =
      FLease.Get() != nullptr ? LiveCell(index) : FCells[static_cast<size_t>(index)];
  std::string& value = column.Text;
  value.clear();
  column.Type = cell.Type;
  if (cell.Type == SQLITE_INTEGER) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, cell.Integer);
    value.assign(buffer, result.ptr);
  } else if (cell.Type == SQLITE_FLOAT) {
    AppendReal(cell.Real, value);
  } else if (cell.Type == SQLITE_TEXT || cell.Type == SQLITE_BLOB) {
    value.assign(cell.Bytes);
  }
  column.LoadedAt = FRow;
  return column;
}

TSqliteCell TSqliteDataSet::LiveCell(int index) const {
  sqlite3_stmt* statement = FLease.Get();
  TSqliteCell cell;
  cell.Type = sqlite3_column_type(statement, index);
  if (cell.Type == SQLITE_INTEGER) {
    cell.Integer = sqlite3_column_int64(statement, index);
  } else if (cell.Type == SQLITE_FLOAT) {
    cell.Real = sqlite3_column_double(statement, index);
  } else if (cell.Type == SQLITE_TEXT || cell.Type == SQLITE_BLOB) {
    const void* bytes = cell.Type == SQLITE_TEXT
                            ? static_cast<const void*>(sqlite3_column_text(statement, index))
                            : sqlite3_column_blob(statement, index);
    const auto size = static_cast<size_t>(sqlite3_column_bytes(statement, index));
    if (bytes != nullptr) cell.Bytes = std::string_view(static_cast<const char*>(bytes), size);
  }
  return cell;
}
