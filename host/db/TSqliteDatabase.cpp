// The SQLite backend: a pool of compiled statements keyed by their literal-free skeleton, and
// data sets that step through their rows on demand until the connection writes.
#include "host/db/TSqliteDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/db/TLiftedStatement.h"
#include "platform/EDatabaseError.h"
#include "platform/TextCase.h"

namespace {

constexpr int kBusyTimeoutMs = 5000;
// A connection serves one session on its one thread, so SQLite need not lock it on every call
// (several per column read).
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
// Idle compiled statements kept for reuse; a run needs a few dozen distinct skeletons.
constexpr size_t kMaxIdleStatements = 256;
// Skeletons remembered for reuse; texts beyond them are compiled for one use.
constexpr size_t kMaxSkeletons = 1024;
// The log is checkpointed once it holds this many pages (SQLite's default is 1000, 4 MiB).
// Every insert commits on its own and writes a few pages, and each checkpoint syncs the log and
// the database and copies the same hot pages again: fewer, larger checkpoints, with the log
// still bounded (some 120 MiB).
constexpr int kCheckpointFrames = 30000;
// Writes after which the disk writing of the log's new pages is started (a few hundred pages).
constexpr int kWritebackWrites = 64;
// Above this many columns a name index pays for itself (select * of a joined header and line).
constexpr int kIndexedColumnCount = 8;
// Rows an open select holds back for its reader stay in memory up to this size, then go to a
// temporary file, so memory stays flat however many rows a select returns.
constexpr size_t kSpoolMemoryBytes = 1 << 20;

bool OnlyBlanksOrSemicolons(const char* text) {
  for (; text != nullptr && *text != '\0'; ++text) {
    if (*text != ';' && std::isspace(static_cast<unsigned char>(*text)) == 0) return false;
  }
  return true;
}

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

// One column value of a row, as SQLite typed it.
struct TCell {
  int Type = SQLITE_NULL;
  int64_t Integer = 0;
  double Real = 0;
  std::string_view Bytes;  // text or blob
};

// A file in the temporary folder that is gone as soon as it is closed (or the process ends).
class TTemporaryFile {
 public:
  // False when none can be made.
  bool Open() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return false;
    std::string path = (folder / "varnex-rows-XXXXXX").string();
    FDescriptor = mkostemp(path.data(), O_CLOEXEC);
    if (FDescriptor < 0) return false;
    unlink(path.c_str());
    return true;
  }
  ~TTemporaryFile() {
    if (FDescriptor >= 0) close(FDescriptor);
  }
  TTemporaryFile() = default;
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  bool IsOpen() const { return FDescriptor >= 0; }

  // How many of the bytes reached the file (fewer when the disk is full).
  size_t Write(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(FDescriptor, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  // Reads from the start, in the order written; at most `size` bytes appended to `out`.
  size_t ReadNext(std::string& out, size_t size) {
    const size_t before = out.size();
    out.resize(before + size);
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pread(FDescriptor, out.data() + before + done, size - done,
                              static_cast<off_t>(FReadAt + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    out.resize(before + done);
    FReadAt += done;
    return done;
  }

 private:
  int FDescriptor = -1;
  size_t FReadAt = 0;
};

// Rows written once and then read back in order: in memory while small, beyond that in a
// temporary file (or in memory after all, when no file can be written).
class TRowSpool {
 public:
  int64_t Rows() const { return FRows; }

  void Append(sqlite3_stmt* statement, int columns) {
    const size_t start = FMemory.size();
    uint32_t length = 0;
    Put(&length, sizeof length);
    for (int i = 0; i < columns; ++i) {
      const int type = sqlite3_column_type(statement, i);
      FMemory += static_cast<char>(type);
      if (type == SQLITE_INTEGER) {
        const int64_t value = sqlite3_column_int64(statement, i);
        Put(&value, sizeof value);
      } else if (type == SQLITE_FLOAT) {
        const double value = sqlite3_column_double(statement, i);
        Put(&value, sizeof value);
      } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
        const void* bytes = type == SQLITE_TEXT
                                ? static_cast<const void*>(sqlite3_column_text(statement, i))
                                : sqlite3_column_blob(statement, i);
        const auto size = static_cast<uint32_t>(sqlite3_column_bytes(statement, i));
        Put(&size, sizeof size);
        if (size > 0) Put(bytes, size);
      }
    }
    length = static_cast<uint32_t>(FMemory.size() - start - sizeof length);
    std::memcpy(FMemory.data() + start, &length, sizeof length);
    ++FRows;
    if (FMemory.size() >= kSpoolMemoryBytes && !FNoFile) Spill();
  }

  // The next row's cells (valid until the following call); false after the last row.
  bool Read(std::vector<TCell>& cells) {
    if (FRead == FRows) return false;
    uint32_t length = 0;
    std::memcpy(&length, Take(sizeof length).data(), sizeof length);
    const std::string_view row = Take(length);
    ++FRead;
    size_t at = 0;
    for (TCell& cell : cells) {
      cell = TCell{};
      cell.Type = static_cast<unsigned char>(row[at++]);
      if (cell.Type == SQLITE_INTEGER) {
        std::memcpy(&cell.Integer, row.data() + at, sizeof cell.Integer);
        at += sizeof cell.Integer;
      } else if (cell.Type == SQLITE_FLOAT) {
        std::memcpy(&cell.Real, row.data() + at, sizeof cell.Real);
        at += sizeof cell.Real;
      } else if (cell.Type == SQLITE_TEXT || cell.Type == SQLITE_BLOB) {
        uint32_t size = 0;
        std::memcpy(&size, row.data() + at, sizeof size);
        at += sizeof size;
        cell.Bytes = row.substr(at, size);
        at += size;
      }
    }
    return true;
  }

 private:
  void Put(const void* bytes, size_t size) {
    FMemory.append(static_cast<const char*>(bytes), size);
  }

  void Spill() {
    if (!FFile.IsOpen() && !FFile.Open()) {
      FNoFile = true;
      return;
    }
    const size_t written = FFile.Write(FMemory);
    FFileLeft += written;
    FMemory.erase(0, written);
    if (!FMemory.empty()) FNoFile = true;  // a full disk: keep the rest here
  }

  // The next `size` bytes in written order (the file's first, then those in memory), valid
  // until the next call.
  std::string_view Take(size_t size) {
    if (FFileLeft == 0 && FChunkAt == FChunk.size()) {
      const std::string_view bytes(FMemory.data() + FMemoryAt, size);
      FMemoryAt += size;
      return bytes;
    }
    while (FChunk.size() - FChunkAt < size) {
      FChunk.erase(0, FChunkAt);
      FChunkAt = 0;
      const size_t missing = size - FChunk.size();
      if (FFileLeft > 0) {
        const size_t got =
            FFile.ReadNext(FChunk, std::min(FFileLeft, std::max(missing, kChunkBytes)));
        if (got == 0) {
          throw EDatabaseError(
              "the rows of a select kept in a temporary file could not be read back", "");
        }
        FFileLeft -= got;
      } else {
        FChunk.append(FMemory, FMemoryAt, missing);
        FMemoryAt += missing;
      }
    }
    const std::string_view bytes(FChunk.data() + FChunkAt, size);
    FChunkAt += size;
    return bytes;
  }

  static constexpr size_t kChunkBytes = 256 << 10;

  std::string FMemory;
  size_t FMemoryAt = 0;
  TTemporaryFile FFile;
  size_t FFileLeft = 0;  // written to the file and not yet read back
  bool FNoFile = false;
  std::string FChunk;  // read from the file, from FChunkAt on not yet taken
  size_t FChunkAt = 0;
  int64_t FRows = 0;
  int64_t FRead = 0;
};

// Starts writing the log's new pages to disk every few dozen writes. A checkpoint must sync
// the log before it copies pages out of it; with the pages already on their way, that sync
// finds little left to write instead of the whole log at once. Nothing becomes less durable:
// pages only reach the disk sooner, and each once, as the log is only appended to until it
// starts over.
class TLogWriteback {
 public:
  TLogWriteback() = default;
  TLogWriteback(const TLogWriteback&) = delete;
  TLogWriteback& operator=(const TLogWriteback&) = delete;
  ~TLogWriteback() {
    if (FDescriptor >= 0) close(FDescriptor);
  }

  void Written([[maybe_unused]] sqlite3* db) {
    if (++FWrites < kWritebackWrites) return;
    FWrites = 0;
#ifdef SYNC_FILE_RANGE_WRITE
    // Our own descriptor: SQLite keeps the log's file for as long as the connection is open.
    if (FDescriptor < 0) {
      const char* database = sqlite3_db_filename(db, "main");
      if (database == nullptr || *database == '\0') return;  // in memory: no log file
      FDescriptor = open(sqlite3_filename_wal(database), O_RDONLY | O_CLOEXEC);
    }
    if (FDescriptor >= 0) sync_file_range(FDescriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }

 private:
  int FDescriptor = -1;
  int FWrites = 0;
};

class TSqliteConnection;

// The compiled statements of one skeleton that wait for their next use.
struct TPoolSlot {
  std::vector<sqlite3_stmt*> Idle;
};

// A compiled statement checked out for one use; returned to its pool slot (or finalized, when
// it has none) on release. Its literals are bound where they stand in the statement's text,
// so the text must outlive the lease.
class TStatementLease {
 public:
  TStatementLease() = default;
  TStatementLease(std::shared_ptr<TSqliteConnection> connection, sqlite3_stmt* statement,
                  TPoolSlot* slot)
      : FConnection(std::move(connection)), FStatement(statement), FSlot(slot) {}
  TStatementLease(TStatementLease&& other) noexcept { *this = std::move(other); }
  TStatementLease& operator=(TStatementLease&& other) noexcept;
  ~TStatementLease() { Release(); }

  sqlite3_stmt* Get() const { return FStatement; }
  sqlite3* Handle() const { return sqlite3_db_handle(FStatement); }
  void Release();
  // True when the text held more statements than the one compiled.
  bool MoreStatements = false;

 private:
  std::shared_ptr<TSqliteConnection> FConnection;
  sqlite3_stmt* FStatement = nullptr;
  TPoolSlot* FSlot = nullptr;
};

// A data set still stepping its statement. Its read snapshot would keep every page written
// after it in the WAL (no checkpoint can restart the log under a reader), so the connection
// brings it to rest before each write.
class TSteppingReader {
 public:
  virtual void Detach() = 0;

 protected:
  ~TSteppingReader() = default;
};

class TSqliteConnection : public std::enable_shared_from_this<TSqliteConnection> {
 public:
  explicit TSqliteConnection(const std::string& path) : FPath(path) {
    int rc = sqlite3_open_v2(path.c_str(), &FDb, kOpenFlags, nullptr);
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
    sqlite3_wal_autocheckpoint(FDb, kCheckpointFrames);
  }
  ~TSqliteConnection() {
    sqlite3_finalize(FHolder);
    for (auto& [skeleton, slot] : FPool) {
      for (sqlite3_stmt* statement : slot.Idle) sqlite3_finalize(statement);
    }
    sqlite3_close_v2(FDb);
  }
  TSqliteConnection(const TSqliteConnection&) = delete;
  TSqliteConnection& operator=(const TSqliteConnection&) = delete;

  const std::string& Path() const { return FPath; }

  // A statement for `sql` with its literals bound, ready to step; `sql` must outlive it.
  TStatementLease Acquire(const std::string& sql) {
    LiftLiterals(sql, FSkeleton, FLiterals);
    const auto found = FPool.find(FSkeleton);
    if (found != FPool.end() && !found->second.Idle.empty()) {
      sqlite3_stmt* statement = found->second.Idle.back();
      found->second.Idle.pop_back();
      --FIdleCount;
      return Bind(statement, &found->second);
    }
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(FDb, FSkeleton.c_str(), static_cast<int>(FSkeleton.size()),
                                SQLITE_PREPARE_PERSISTENT, &statement, &tail);
    if (rc == SQLITE_OK && statement != nullptr && OnlyBlanksOrSemicolons(tail) &&
        sqlite3_bind_parameter_count(statement) == static_cast<int>(FLiterals.size())) {
      TPoolSlot* slot = found != FPool.end()           ? &found->second
                        : FPool.size() < kMaxSkeletons ? &FPool[FSkeleton]
                                                       : nullptr;
      return Bind(statement, slot);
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
    TStatementLease lease(shared_from_this(), statement, nullptr);
    lease.MoreStatements = !OnlyBlanksOrSemicolons(tail);
    return lease;
  }

  void Return(TPoolSlot& slot, sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (FIdleCount >= kMaxIdleStatements) {
      sqlite3_finalize(statement);
      return;
    }
    slot.Idle.push_back(statement);
    ++FIdleCount;
  }

  void ExecuteScript(const std::string& sql) {
    DetachReaders();
    char* error = nullptr;
    if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error != nullptr ? error : sqlite3_errmsg(FDb);
      sqlite3_free(error);
      throw EDatabaseError(message, sql);
    }
  }

  void AddReader(TSteppingReader* reader) { FReaders.push_back(reader); }
  void RemoveReader(TSteppingReader* reader) {
    FReaders.erase(std::remove(FReaders.begin(), FReaders.end(), reader), FReaders.end());
  }
  // Before a statement that writes: no open select may hold the WAL back, and the write starts
  // from the newest state (an older snapshot could not write at all).
  void DetachReaders() {
    while (!FReaders.empty()) FReaders.back()->Detach();  // each removes itself
    ReleaseSnapshot();
  }

  void Written() { FWriteback.Written(FDb); }

  // While a data set is open, the selects run between two writes share one read snapshot,
  // instead of each locking and unlocking the log on its own (the lookups of a row).
  void DataSetOpened(bool reads) {
    if (FOpenDataSets++ > 0 && reads) HoldSnapshot();
  }
  void DataSetClosed() {
    if (--FOpenDataSets == 0) ReleaseSnapshot();
  }

 private:
  TStatementLease Bind(sqlite3_stmt* statement, TPoolSlot* slot) {
    for (size_t i = 0; i < FLiterals.size(); ++i) {
      const std::string_view literal = FLiterals[i];
      const int index = static_cast<int>(i + 1);
      if (literal.find('\'') == std::string_view::npos) {
        // Never a null pointer, even when empty: an empty literal is text, not NULL.
        sqlite3_bind_text(statement, index, literal.data(), static_cast<int>(literal.size()),
                          SQLITE_STATIC);
      } else {
        const std::string value = Unquoted(literal);
        sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
      }
    }
    return TStatementLease(shared_from_this(), statement, slot);
  }

  std::string FPath;
  sqlite3* FDb = nullptr;
  // Slots are never removed, so a lease may point at its own.
  std::unordered_map<std::string, TPoolSlot> FPool;
  size_t FIdleCount = 0;
  // The last statement's skeleton and literals, kept to reuse their storage.
  std::string FSkeleton;
  std::vector<std::string_view> FLiterals;
  void HoldSnapshot() {
    if (FHolding) return;
    if (FHolder == nullptr &&
        sqlite3_prepare_v3(FDb, kHolderStatement, -1, SQLITE_PREPARE_PERSISTENT, &FHolder,
                           nullptr) != SQLITE_OK) {
      sqlite3_finalize(std::exchange(FHolder, nullptr));
      return;  // then every select takes its own snapshot
    }
    // Paused on its row, the statement keeps the read transaction open until reset.
    FHolding = sqlite3_step(FHolder) == SQLITE_ROW;
    if (!FHolding) sqlite3_reset(FHolder);
  }

  void ReleaseSnapshot() {
    if (!FHolding) return;
    sqlite3_reset(FHolder);
    FHolding = false;
  }

  // Reads the database header, so it opens a read transaction and nothing more.
  static constexpr const char* kHolderStatement = "pragma schema_version";

  TLogWriteback FWriteback;
  std::vector<TSteppingReader*> FReaders;
  sqlite3_stmt* FHolder = nullptr;
  bool FHolding = false;
  int FOpenDataSets = 0;
};

TStatementLease& TStatementLease::operator=(TStatementLease&& other) noexcept {
  if (this != &other) {
    Release();
    FConnection = std::move(other.FConnection);
    FStatement = std::exchange(other.FStatement, nullptr);
    FSlot = other.FSlot;
    MoreStatements = other.MoreStatements;
  }
  return *this;
}

void TStatementLease::Release() {
  if (FStatement == nullptr) return;
  sqlite3_stmt* statement = std::exchange(FStatement, nullptr);
  if (FSlot != nullptr) {
    FConnection->Return(*FSlot, statement);
  } else {
    sqlite3_finalize(statement);
  }
  FConnection.reset();
}

[[noreturn]] void FailStep(sqlite3_stmt* statement, const std::string& sql) {
  throw EDatabaseError(sqlite3_errmsg(sqlite3_db_handle(statement)), sql);
}

// Reads its rows from the statement while nothing writes; once the connection is about to
// write, takes the remaining rows into a spool and lets the statement go. Either way the rows
// are those of the database when the select started, as on the server.
class TSqliteDataSet : public TDataSet, private TSteppingReader {
 public:
  TSqliteDataSet(std::string sql, std::shared_ptr<TSqliteConnection> connection)
      : TDataSet(std::move(sql)), FConnection(std::move(connection)) {
    TStatementLease lease = FConnection->Acquire(Statement());
    if (lease.MoreStatements) {
      throw EDatabaseError("a select must be a single statement", Statement());
    }
    const bool reads = sqlite3_stmt_readonly(lease.Get()) != 0;
    if (!reads) FConnection->DetachReaders();
    FOpen.Mark(*FConnection, reads);
    int count = sqlite3_column_count(lease.Get());
    FNames.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      const char* name = sqlite3_column_name(lease.Get(), i);
      FNames.emplace_back(name != nullptr ? name : "");
    }
    FColumns.resize(FNames.size());
    Start(std::move(lease));
  }
  ~TSqliteDataSet() override { StopStepping(); }

  bool IsEmpty() override { return !FHasRows; }
  bool Eof() override { return FEof; }

  // Counted from the rows themselves, so the count is exactly what the reader will get.
  int64_t RecordCount() override {
    if (FLease.Get() != nullptr) Detach();
    return FPosition + (FEof ? 0 : 1) + (FSpool ? FSpool->Rows() - FSpoolRead : 0);
  }

  void First() override {
    if (FPosition == 0) return;
    StopStepping();
    Start(FConnection->Acquire(Statement()));
  }

  void Next() override {
    if (FEof) return;
    ++FPosition;
    ++FRow;
    if (FLease.Get() != nullptr) {
      Step();
    } else {
      ReadSpooled();
    }
  }

  int FieldCount() override { return static_cast<int>(FNames.size()); }
  std::string FieldName(int index) override { return FNames.at(static_cast<size_t>(index)); }

 protected:
  int FieldIndex(std::string_view name) override {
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

  std::string_view FieldText(int index) override { return Load(index).Text; }

  bool FieldIsNull(int index) override { return Load(index).Type == SQLITE_NULL; }

 private:
  void Start(TStatementLease lease) {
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

  void StopStepping() {
    if (FLease.Get() == nullptr) return;
    FConnection->RemoveReader(this);
    FLease.Release();
  }

  void Step() {
    int rc = sqlite3_step(FLease.Get());
    if (rc == SQLITE_ROW) {
      FEof = false;
      return;
    }
    FEof = true;
    if (rc != SQLITE_DONE) {
      std::string message = sqlite3_errmsg(FLease.Handle());
      StopStepping();
      throw EDatabaseError(message, Statement());
    }
    StopStepping();  // done: nothing left to hold a snapshot for
  }

  // The current row and all after it go into the spool; an error on the way is kept and
  // raised when the reader reaches the row where it happened, as stepping would have.
  void Detach() override {
    sqlite3_stmt* statement = FLease.Get();
    const int columns = static_cast<int>(FNames.size());
    const bool onRow = !FEof;
    if (onRow) {
      FSpool = std::make_unique<TRowSpool>();
      FSpool->Append(statement, columns);
      int rc;
      while ((rc = sqlite3_step(statement)) == SQLITE_ROW) FSpool->Append(statement, columns);
      if (rc != SQLITE_DONE) FFailure = sqlite3_errmsg(FLease.Handle());
    }
    StopStepping();
    if (onRow) {
      // The current row is the spool's first; values already read of it stay valid.
      FCells.resize(FNames.size());
      FSpool->Read(FCells);
      FSpoolRead = 1;
    }
  }

  void ReadSpooled() {
    if (FSpool->Read(FCells)) {
      ++FSpoolRead;
      return;
    }
    FEof = true;
    if (FFailure) throw EDatabaseError(*std::exchange(FFailure, std::nullopt), Statement());
  }

  // A column of the current row in text form.
  struct TColumn {
    std::string Text;
    int Type = SQLITE_NULL;
    uint64_t LoadedAt = 0;  // the row it was converted for
  };

  // Each column is converted once per row, when first read.
  const TColumn& Load(int index) {
    TColumn& column = FColumns[static_cast<size_t>(index)];
    if (column.LoadedAt == FRow) return column;
    const TCell cell =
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

  TCell LiveCell(int index) const {
    sqlite3_stmt* statement = FLease.Get();
    TCell cell;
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

  // Counts the data set as open on its connection for as long as it lives.
  class TOpenMark {
   public:
    void Mark(TSqliteConnection& connection, bool reads) {
      connection.DataSetOpened(reads);
      FConnection = &connection;
    }
    ~TOpenMark() {
      if (FConnection != nullptr) FConnection->DataSetClosed();
    }

   private:
    TSqliteConnection* FConnection = nullptr;
  };

  std::shared_ptr<TSqliteConnection> FConnection;
  TOpenMark FOpen;
  TStatementLease FLease;             // held while stepping; released once done or detached
  std::unique_ptr<TRowSpool> FSpool;  // made only when a write comes while stepping
  int64_t FSpoolRead = 0;
  std::vector<TCell> FCells;  // the current row once it comes from the spool
  std::optional<std::string> FFailure;
  std::vector<std::string> FNames;
  std::unordered_map<std::string, int> FIndex;
  std::vector<TColumn> FColumns;
  uint64_t FRow = 0;  // counts row moves, so cached values of an earlier row are never reused
  int64_t FPosition = 0;
  bool FEof = true;
  bool FHasRows = false;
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
    const bool writes = sqlite3_stmt_readonly(lease.Get()) == 0;
    if (writes) FConnection->DetachReaders();
    int rc;
    while ((rc = sqlite3_step(lease.Get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) FailStep(lease.Get(), sql);
    if (writes) FConnection->Written();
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
