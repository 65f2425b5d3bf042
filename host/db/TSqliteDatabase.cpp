// The SQLite backend: a pool of compiled statements keyed by their literal-free skeleton, and
// data sets that step through their rows on demand.
#include "host/db/TSqliteDatabase.h"

#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/db/TLiftedStatement.h"
#include "platform/EDatabaseError.h"

namespace {

constexpr int kBusyTimeoutMs = 5000;
// Idle compiled statements kept for reuse; a run needs a few dozen distinct skeletons.
constexpr size_t kMaxIdleStatements = 256;
// Above this many columns a name index pays for itself (select * of a joined header and line).
constexpr int kIndexedColumnCount = 8;

bool OnlyBlanksOrSemicolons(const char* text) {
  for (; text != nullptr && *text != '\0'; ++text) {
    if (*text != ';' && std::isspace(static_cast<unsigned char>(*text)) == 0) return false;
  }
  return true;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Shortest text that reads back as the same double; fixed notation for the magnitudes a person
// writes (as the server database prints them), so 2.0 gives "2" and 12.5 gives "12.5".
void AppendReal(double value, std::string& out) {
  char buffer[400];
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

class TSqliteConnection;

// A compiled statement checked out for one use; returned to the pool (or finalized) on release.
class TStatementLease {
 public:
  TStatementLease() = default;
  TStatementLease(std::shared_ptr<TSqliteConnection> connection, std::string skeleton,
                  sqlite3_stmt* statement, std::vector<std::string> literals, bool pooled)
      : FConnection(std::move(connection)),
        FSkeleton(std::move(skeleton)),
        FStatement(statement),
        FLiterals(std::move(literals)),
        FPooled(pooled) {}
  TStatementLease(TStatementLease&& other) noexcept { *this = std::move(other); }
  TStatementLease& operator=(TStatementLease&& other) noexcept;
  ~TStatementLease() { Release(); }

  sqlite3_stmt* Get() const { return FStatement; }
  sqlite3* Handle() const { return sqlite3_db_handle(FStatement); }
  // True when the text held more statements than the one compiled.
  bool MoreStatements = false;

 private:
  void Release();

  std::shared_ptr<TSqliteConnection> FConnection;
  std::string FSkeleton;
  sqlite3_stmt* FStatement = nullptr;
  std::vector<std::string> FLiterals;  // bound without copying, so they live with the lease
  bool FPooled = false;
};

class TSqliteConnection : public std::enable_shared_from_this<TSqliteConnection> {
 public:
  explicit TSqliteConnection(const std::string& path) : FPath(path) {
    int rc =
        sqlite3_open_v2(path.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      std::string message = FDb != nullptr ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc);
      sqlite3_close_v2(FDb);
      FDb = nullptr;
      throw EDatabaseError("cannot open SQLite database '" + path + "': " + message, "");
    }
    sqlite3_extended_result_codes(FDb, 1);
    sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
    ExecuteScript("pragma journal_mode=WAL");
    ExecuteScript("pragma synchronous=NORMAL");
  }
  ~TSqliteConnection() {
    for (auto& [skeleton, statements] : FIdle) {
      for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
    }
    sqlite3_close_v2(FDb);
  }
  TSqliteConnection(const TSqliteConnection&) = delete;
  TSqliteConnection& operator=(const TSqliteConnection&) = delete;

  const std::string& Path() const { return FPath; }

  // A statement for `sql` with its literals bound, ready to step.
  TStatementLease Acquire(const std::string& sql) {
    TLiftedStatement lifted = LiftLiterals(sql);
    if (auto found = FIdle.find(lifted.Skeleton); found != FIdle.end() && !found->second.empty()) {
      sqlite3_stmt* statement = found->second.back();
      found->second.pop_back();
      --FIdleCount;
      return Bind(std::move(lifted), statement);
    }
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int rc =
        sqlite3_prepare_v3(FDb, lifted.Skeleton.c_str(), static_cast<int>(lifted.Skeleton.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement, &tail);
    if (rc == SQLITE_OK && statement != nullptr && OnlyBlanksOrSemicolons(tail) &&
        sqlite3_bind_parameter_count(statement) == static_cast<int>(lifted.Literals.size())) {
      return Bind(std::move(lifted), statement);
    }
    sqlite3_finalize(statement);
    // Parameters are not allowed everywhere (DDL defaults, several statements in one text):
    // such texts run as written, uncached.
    rc = sqlite3_prepare_v2(FDb, sql.c_str(), static_cast<int>(sql.size()), &statement, &tail);
    if (rc != SQLITE_OK) {
      std::string message = sqlite3_errmsg(FDb);
      sqlite3_finalize(statement);
      throw EDatabaseError(message, sql);
    }
    if (statement == nullptr) throw EDatabaseError("the text holds no statement", sql);
    TStatementLease lease(shared_from_this(), {}, statement, {}, false);
    lease.MoreStatements = !OnlyBlanksOrSemicolons(tail);
    return lease;
  }

  void Return(std::string skeleton, sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (FIdleCount >= kMaxIdleStatements) {
      sqlite3_finalize(statement);
      return;
    }
    FIdle[std::move(skeleton)].push_back(statement);
    ++FIdleCount;
  }

  void ExecuteScript(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error != nullptr ? error : sqlite3_errmsg(FDb);
      sqlite3_free(error);
      throw EDatabaseError(message, sql);
    }
  }

 private:
  TStatementLease Bind(TLiftedStatement lifted, sqlite3_stmt* statement) {
    for (size_t i = 0; i < lifted.Literals.size(); ++i) {
      const std::string& value = lifted.Literals[i];
      sqlite3_bind_text(statement, static_cast<int>(i + 1), value.data(),
                        static_cast<int>(value.size()), SQLITE_STATIC);
    }
    return TStatementLease(shared_from_this(), std::move(lifted.Skeleton), statement,
                           std::move(lifted.Literals), true);
  }

  std::string FPath;
  sqlite3* FDb = nullptr;
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>> FIdle;
  size_t FIdleCount = 0;
};

TStatementLease& TStatementLease::operator=(TStatementLease&& other) noexcept {
  if (this != &other) {
    Release();
    FConnection = std::move(other.FConnection);
    FSkeleton = std::move(other.FSkeleton);
    FStatement = std::exchange(other.FStatement, nullptr);
    FLiterals = std::move(other.FLiterals);
    FPooled = other.FPooled;
    MoreStatements = other.MoreStatements;
  }
  return *this;
}

void TStatementLease::Release() {
  if (FStatement == nullptr) return;
  sqlite3_stmt* statement = std::exchange(FStatement, nullptr);
  if (FPooled) {
    FConnection->Return(std::move(FSkeleton), statement);
  } else {
    sqlite3_finalize(statement);
  }
  FConnection.reset();
}

[[noreturn]] void FailStep(sqlite3_stmt* statement, const std::string& sql) {
  throw EDatabaseError(sqlite3_errmsg(sqlite3_db_handle(statement)), sql);
}

class TSqliteDataSet : public TDataSet {
 public:
  TSqliteDataSet(std::string sql, std::shared_ptr<TSqliteConnection> connection)
      : TDataSet(std::move(sql)), FConnection(std::move(connection)) {
    FLease = FConnection->Acquire(Statement());
    if (FLease.MoreStatements) {
      throw EDatabaseError("a select must be a single statement", Statement());
    }
    int count = sqlite3_column_count(FLease.Get());
    FNames.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      const char* name = sqlite3_column_name(FLease.Get(), i);
      FNames.emplace_back(name != nullptr ? name : "");
    }
    FValues.resize(FNames.size());
    FTypes.resize(FNames.size());
    FLoadedAt.assign(FNames.size(), 0);
    Step();
    FHasRows = !FEof;
  }

  bool IsEmpty() override { return !FHasRows; }
  bool Eof() override { return FEof; }

  int64_t RecordCount() override {
    if (!FCount) FCount = FHasRows ? CountRows() : 0;
    return *FCount;
  }

  void First() override {
    if (FPosition == 0) return;
    sqlite3_reset(FLease.Get());
    FPosition = 0;
    FCount.reset();
    Step();
    FHasRows = !FEof;
  }

  void Next() override {
    if (FEof) return;
    ++FPosition;
    Step();
  }

  int FieldCount() override { return static_cast<int>(FNames.size()); }
  std::string FieldName(int index) override { return FNames.at(static_cast<size_t>(index)); }

 protected:
  int FieldIndex(std::string_view name) override {
    if (FNames.size() > static_cast<size_t>(kIndexedColumnCount)) {
      if (FIndex.empty()) {
        for (size_t i = FNames.size(); i-- > 0;) FIndex[Lower(FNames[i])] = static_cast<int>(i);
      }
      auto found = FIndex.find(Lower(name));
      return found == FIndex.end() ? -1 : found->second;
    }
    for (size_t i = 0; i < FNames.size(); ++i) {
      if (SameName(FNames[i], name)) return static_cast<int>(i);
    }
    return -1;
  }

  std::string_view FieldText(int index) override {
    Load(index);
    return FValues[static_cast<size_t>(index)];
  }

  bool FieldIsNull(int index) override {
    Load(index);
    return FTypes[static_cast<size_t>(index)] == SQLITE_NULL;
  }

 private:
  static bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) !=
          std::tolower(static_cast<unsigned char>(b[i]))) {
        return false;
      }
    }
    return true;
  }

  void Step() {
    int rc = sqlite3_step(FLease.Get());
    if (rc == SQLITE_ROW) {
      FEof = false;
      ++FRow;
      return;
    }
    FEof = true;
    if (rc != SQLITE_DONE) FailStep(FLease.Get(), Statement());
  }

  // Each column is converted once per row, when first read.
  void Load(int index) {
    size_t i = static_cast<size_t>(index);
    if (FLoadedAt[i] == FRow) return;
    sqlite3_stmt* statement = FLease.Get();
    std::string& value = FValues[i];
    value.clear();
    int type = sqlite3_column_type(statement, index);
    FTypes[i] = type;
    if (type == SQLITE_INTEGER) {
      char buffer[24];
      auto result =
          std::to_chars(buffer, buffer + sizeof buffer, sqlite3_column_int64(statement, index));
      value.assign(buffer, result.ptr);
    } else if (type == SQLITE_FLOAT) {
      AppendReal(sqlite3_column_double(statement, index), value);
    } else if (type == SQLITE_TEXT) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
      value.assign(text, static_cast<size_t>(sqlite3_column_bytes(statement, index)));
    } else if (type == SQLITE_BLOB) {
      const auto* blob = static_cast<const char*>(sqlite3_column_blob(statement, index));
      if (blob != nullptr) {
        value.assign(blob, static_cast<size_t>(sqlite3_column_bytes(statement, index)));
      }
    }
    FLoadedAt[i] = FRow;
  }

  // Counted by the database so that no row is held; a text that cannot be wrapped (not a
  // plain select) is stepped through once on a statement of its own.
  int64_t CountRows() {
    std::string inner = Statement();
    while (!inner.empty() &&
           (inner.back() == ';' || std::isspace(static_cast<unsigned char>(inner.back())))) {
      inner.pop_back();
    }
    try {
      TStatementLease count = FConnection->Acquire("select count(*) from (" + inner + "\n)");
      if (!count.MoreStatements) {
        int rc = sqlite3_step(count.Get());
        if (rc == SQLITE_ROW) return sqlite3_column_int64(count.Get(), 0);
        if (rc != SQLITE_DONE) FailStep(count.Get(), Statement());
        return 0;
      }
    } catch (const EDatabaseError&) {
      // fall through to stepping the statement itself
    }
    TStatementLease again = FConnection->Acquire(Statement());
    int64_t rows = 0;
    int rc;
    while ((rc = sqlite3_step(again.Get())) == SQLITE_ROW) ++rows;
    if (rc != SQLITE_DONE) FailStep(again.Get(), Statement());
    return rows;
  }

  std::shared_ptr<TSqliteConnection> FConnection;
  TStatementLease FLease;
  std::vector<std::string> FNames;
  std::unordered_map<std::string, int> FIndex;
  std::vector<std::string> FValues;
  std::vector<int> FTypes;
  std::vector<uint64_t> FLoadedAt;
  uint64_t FRow = 0;  // counts steps, so cached values of an earlier row are never reused
  int64_t FPosition = 0;
  bool FEof = true;
  bool FHasRows = false;
  std::optional<int64_t> FCount;
};

class TSqliteDatabase : public TDatabase {
 public:
  explicit TSqliteDatabase(const std::string& path)
      : FConnection(std::make_shared<TSqliteConnection>(path)) {}

  void Execute(const std::string& sql) override {
    TStatementLease lease = FConnection->Acquire(sql);
    if (lease.MoreStatements) {
      lease = TStatementLease();
      FConnection->ExecuteScript(sql);
      return;
    }
    int rc;
    while ((rc = sqlite3_step(lease.Get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) FailStep(lease.Get(), sql);
  }

  std::unique_ptr<TDataSet> Open(const std::string& sql) override {
    return std::make_unique<TSqliteDataSet>(sql, FConnection);
  }

  std::string Kind() const override { return "sqlite"; }
  std::string Describe() const override { return "SQLite database " + FConnection->Path(); }

 private:
  std::shared_ptr<TSqliteConnection> FConnection;
};

}  // namespace

std::unique_ptr<TDatabase> OpenSqliteDatabase(const std::string& path) {
  return std::make_unique<TSqliteDatabase>(path);
}
