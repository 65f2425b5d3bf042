// A driver keeps a select's result on its side of the call (the ones here read it whole), so
// other statements may run on the connection while a data set is open.
#include "host/db/odbc/TOdbcDataSet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "host/db/TSqlScanner.h"
#include "host/db/odbc/OdbcText.h"
#include "host/db/odbc/TOdbcConnection.h"
#include "platform/EDatabaseError.h"
#include "platform/TextCase.h"

namespace {

// PostgreSQL folds unquoted names to lower case; the suite writes its columns in upper case, so
// a folded name is shown that way (messages then name KAB007, as through libpq). A name with
// capitals of its own, or from a server that keeps them, is kept as given.
std::string Shown(std::string name, bool folds) {
  if (!folds) return name;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') return name;
  }
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// A floating-point value as the other backends write it: the shortest text that reads back as
// the same double, fixed for the magnitudes a person writes and whole numbers without a point
// (2, 12.5, 1e-05, 1e+15); the server's own text (MariaDB's 0.00001, 1e15) differs.
std::string RealText(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return text;
  char buffer[400];
  if (value == std::trunc(value) && std::fabs(value) < 1e15 &&
      (value != 0 || !std::signbit(value))) {
    const auto whole = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value));
    return std::string(buffer, whole.ptr);
  }
  const auto scientific =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view written(buffer, static_cast<size_t>(scientific.ptr - buffer));
  int exponent = 0;
  const size_t e = written.find('e');
  const char* from = written.data() + e + 1;
  if (*from == '+') ++from;
  std::from_chars(from, written.data() + written.size(), exponent);
  if (exponent < -4 || exponent >= 15) return std::string(written);
  const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, fixed.ptr);
}

bool IsReal(SQLSMALLINT type) {
  return type == SQL_DOUBLE || type == SQL_FLOAT || type == SQL_REAL;
}

// The names of the current result's columns, which of them are of a floating-point type, and the
// most bytes each may hold as UTF-8 (0 where the driver does not tell).
void DescribeColumns(TOdbcConnection& connection, SQLHANDLE statement, const std::string& sql,
                     std::vector<std::string>& names, std::vector<bool>& real,
                     std::vector<size_t>* bytes = nullptr) {
  SQLSMALLINT columns = 0;
  connection.Check(SQLNumResultCols(statement, &columns), SQL_HANDLE_STMT, statement, sql);
  names.clear();
  real.clear();
  if (bytes) bytes->clear();
  const bool folds = LowerText(connection.DbmsName()).find("postgresql") != std::string::npos;
  for (SQLUSMALLINT column = 1; column <= columns; ++column) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT length = 0;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    connection.Check(
        SQLDescribeColW(statement, column, name, 256, &length, &type, &size, nullptr, nullptr),
        SQL_HANDLE_STMT, statement, sql);
    names.push_back(
        Shown(Utf8Text(name, static_cast<size_t>(std::min<SQLSMALLINT>(length, 255))), folds));
    real.push_back(IsReal(type));
    if (!bytes) continue;
    SQLLEN octets = 0;
    if (SQLColAttribute(statement, column, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets) !=
        SQL_SUCCESS)
      octets = 0;
    // Characters of up to four bytes each, or the octets where those are more.
    bytes->push_back(
        size == 0 || size > (1u << 20)
            ? 0
            : std::max<size_t>(size * 4, static_cast<size_t>(std::max<SQLLEN>(octets, 0))));
  }
}

std::string ReadField(TOdbcConnection& connection, SQLHANDLE statement, const std::string& sql,
                      SQLUSMALLINT column, bool real, bool& null) {
  const std::string text = connection.ReadText(statement, column, sql, null);
  return real && !null ? RealText(text) : text;
}

}  // namespace

// The rows of a result, read a block at a time into column-wise arrays where every column's
// width is known and small (a block of many rows in one call, no call per value), else one value
// at a time.
class TOdbcRowReader {
 public:
  TOdbcRowReader(TOdbcConnection& connection, SQLHANDLE statement, const std::string& sql,
                 std::vector<bool> real, const std::vector<size_t>& bytes)
      : FConnection(connection), FStatement(statement), FSql(sql), FReal(std::move(real)) {
    if (!connection.Utf8Bytes() || bytes.empty()) return;
    size_t rowBytes = 0;
    std::vector<size_t> width;
    for (size_t c = 0; c < bytes.size(); ++c) {
      if (bytes[c] == 0 || bytes[c] > kMaxWidth) return;
      // A number's text, whatever its declared digits.
      width.push_back(std::max(bytes[c], FReal[c] ? kRealWidth : kMinWidth) + 1);
      rowBytes += width.back();
    }
    const size_t rows = std::clamp<size_t>(kBlockBytes / rowBytes, 1, kMaxRows);
    FBuffers.resize(width.size());
    FLengths.resize(width.size());
    const bool set =
        SQLSetStmtAttr(statement, SQL_ATTR_ROW_BIND_TYPE,
                       reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0) == SQL_SUCCESS &&
        SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0) ==
            SQL_SUCCESS &&
        SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &FFetched, 0) == SQL_SUCCESS;
    if (!set) {
      SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
      return;
    }
    FWidth = std::move(width);
    for (size_t c = 0; c < FWidth.size(); ++c) {
      FBuffers[c].resize(FWidth[c] * rows);
      FLengths[c].resize(rows);
      connection.Check(
          SQLBindCol(statement, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, FBuffers[c].data(),
                     static_cast<SQLLEN>(FWidth[c]), FLengths[c].data()),
          SQL_HANDLE_STMT, statement, sql);
    }
  }

  TOdbcRowReader(const TOdbcRowReader&) = delete;
  TOdbcRowReader& operator=(const TOdbcRowReader&) = delete;

  // The next row's values; false at the end.
  bool Next(std::vector<std::string>& values, std::vector<bool>& nulls) {
    if (FWidth.empty()) {
      const SQLRETURN rc = SQLFetch(FStatement);
      FConnection.Check(rc, SQL_HANDLE_STMT, FStatement, FSql);
      if (rc == SQL_NO_DATA) return false;
      for (size_t i = 0; i < values.size(); ++i) {
        bool null = false;
        values[i] = ReadField(FConnection, FStatement, FSql, static_cast<SQLUSMALLINT>(i + 1),
                              FReal[i], null);
        nulls[i] = null;
      }
      return true;
    }
    if (++FRow >= FFetched) {
      FFetched = 0;
      FRow = 0;
      const SQLRETURN rc = SQLFetch(FStatement);
      FConnection.Check(rc, SQL_HANDLE_STMT, FStatement, FSql);
      if (rc == SQL_NO_DATA || FFetched == 0) return false;
    }
    for (size_t c = 0; c < FWidth.size(); ++c) {
      const SQLLEN length = FLengths[c][FRow];
      nulls[c] = length == SQL_NULL_DATA;
      if (nulls[c]) {
        values[c].clear();
        continue;
      }
      if (length < 0 || static_cast<size_t>(length) >= FWidth[c]) {
        values[c] = ReadWhole(c);
      } else {
        values[c].assign(FBuffers[c].data() + FRow * FWidth[c], static_cast<size_t>(length));
      }
      if (FReal[c]) values[c] = RealText(values[c]);
    }
    return true;
  }

 private:
  // A value longer than the server said its column's are (a status report's text) was cut short
  // in its slot: it is read again whole, from the row of the block the driver still holds.
  std::string ReadWhole(size_t c) {
    FConnection.Check(SQLSetPos(FStatement, static_cast<SQLSETPOSIROW>(FRow + 1), SQL_POSITION,
                                SQL_LOCK_NO_CHANGE),
                      SQL_HANDLE_STMT, FStatement, FSql);
    bool null = false;
    return FConnection.ReadText(FStatement, static_cast<SQLUSMALLINT>(c + 1), FSql, null);
  }

  static constexpr size_t kMaxWidth = 16 << 10;
  static constexpr size_t kMinWidth = 64;
  static constexpr size_t kRealWidth = 400;
  static constexpr size_t kBlockBytes = 256 << 10;
  static constexpr size_t kMaxRows = 256;

  TOdbcConnection& FConnection;
  SQLHANDLE FStatement;
  const std::string& FSql;
  std::vector<bool> FReal;
  std::vector<size_t> FWidth;  // with the terminator; empty: one value at a time
  std::vector<std::vector<char>> FBuffers;
  std::vector<std::vector<SQLLEN>> FLengths;
  SQLULEN FFetched = 0;
  SQLULEN FRow = 0;
};

TOdbcDataSet::TOdbcDataSet(std::shared_ptr<TOdbcConnection> connection, std::string sql)
    : TDataSet(std::move(sql)), FConnection(std::move(connection)) {
  Start();
}

TOdbcDataSet::~TOdbcDataSet() = default;

void TOdbcDataSet::Start() {
  FRows.reset();
  FStatement = FConnection->Execute(Statement());
  FSession = FConnection->Session();
  std::vector<size_t> bytes;
  DescribeColumns(*FConnection, FStatement.Get(), Statement(), FNames, FReal, &bytes);
  FValues.assign(FNames.size(), std::string());
  FNulls.assign(FNames.size(), true);
  FRowsPassed = 0;
  FEof = FNames.empty();
  if (FEof) return;
  FRows =
      std::make_unique<TOdbcRowReader>(*FConnection, FStatement.Get(), Statement(), FReal, bytes);
  Fetch();
}

void TOdbcDataSet::Fetch() {
  // A result of a session that has since been replaced is not read on the new one.
  if (FSession != FConnection->Session())
    throw EDatabaseError("the session on " + FConnection->Shown() + " has ended", Statement());
  std::vector<bool> nulls(FNames.size());
  if (!FRows->Next(FValues, nulls)) {
    FEof = true;
    FValues.assign(FNames.size(), std::string());
    FNulls.assign(FNames.size(), true);
    // Nothing more to read: the driver's copy of the result goes now, not with the data set.
    FStatement = TOdbcStatement();
    FRows.reset();
    return;
  }
  FNulls = std::move(nulls);
}

std::shared_ptr<const TKeptRows> ReadOdbcResult(TOdbcConnection& connection, SQLHANDLE statement,
                                                const std::string& sql) {
  auto rows = std::make_shared<TKeptRows>();
  std::vector<bool> real;
  std::vector<size_t> bytes;
  DescribeColumns(connection, statement, sql, rows->Names, real, &bytes);
  for (const std::string& name : rows->Names) rows->Bytes += TKeptRows::kCellOverhead + name.size();
  if (rows->Names.empty()) return rows;
  TOdbcRowReader reader(connection, statement, sql, real, bytes);
  std::vector<std::string> values(rows->Names.size());
  std::vector<bool> nulls(rows->Names.size());
  while (reader.Next(values, nulls)) {
    for (size_t i = 0; i < values.size(); ++i) {
      rows->Bytes += TKeptRows::kCellOverhead + values[i].size();
      rows->Cells.push_back(std::move(values[i]));
      rows->Nulls.push_back(nulls[i]);
    }
  }
  return rows;
}

bool TOdbcDataSet::IsEmpty() {
  return FRowsPassed == 0 && FEof;
}

int64_t TOdbcDataSet::RecordCount() {
  // The rows of the moment it opened: a driver that holds the whole result knows their number.
  if (FCount < 0 && FStatement) {
    SQLLEN rows = -1;
    if (SQLRowCount(FStatement.Get(), &rows) == SQL_SUCCESS && rows >= 0) FCount = rows;
  }
  if (FCount < 0 && FEof) FCount = FRowsPassed;
  if (FCount < 0) {
    const std::string count = "select count(*) from (" +
                              std::string(WithoutTrailingSemicolons(Statement())) +
                              ") varnex_counted";
    FCount = std::stoll("0" + FConnection->Value(count));
  }
  return FCount;
}

void TOdbcDataSet::First() {
  if (FRowsPassed == 0) return;
  FStatement = TOdbcStatement();
  FCount = -1;
  Start();
}

void TOdbcDataSet::Next() {
  if (FEof) return;
  ++FRowsPassed;
  Fetch();
}

int TOdbcDataSet::FieldIndex(std::string_view name) {
  for (size_t i = 0; i < FNames.size(); ++i)
    if (SameText(FNames[i], name)) return static_cast<int>(i);
  return -1;
}
