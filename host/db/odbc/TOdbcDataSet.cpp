// A driver keeps a select's result on its side of the call (the ones here read it whole), so
// other statements may run on the connection while a data set is open.
#include "host/db/odbc/TOdbcDataSet.h"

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

// The names of the current result's columns, and which of them are of a floating-point type.
void DescribeColumns(TOdbcConnection& connection, SQLHANDLE statement, const std::string& sql,
                     std::vector<std::string>& names, std::vector<bool>& real) {
  SQLSMALLINT columns = 0;
  connection.Check(SQLNumResultCols(statement, &columns), SQL_HANDLE_STMT, statement, sql);
  names.clear();
  real.clear();
  const bool folds = LowerText(connection.DbmsName()).find("postgresql") != std::string::npos;
  for (SQLUSMALLINT column = 1; column <= columns; ++column) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT length = 0;
    SQLSMALLINT type = 0;
    connection.Check(
        SQLDescribeColW(statement, column, name, 256, &length, &type, nullptr, nullptr, nullptr),
        SQL_HANDLE_STMT, statement, sql);
    names.push_back(
        Shown(Utf8Text(name, static_cast<size_t>(std::min<SQLSMALLINT>(length, 255))), folds));
    real.push_back(IsReal(type));
  }
}

std::string ReadField(TOdbcConnection& connection, SQLHANDLE statement, const std::string& sql,
                      SQLUSMALLINT column, bool real, bool& null) {
  const std::string text = connection.ReadText(statement, column, sql, null);
  return real && !null ? RealText(text) : text;
}

}  // namespace

TOdbcDataSet::TOdbcDataSet(std::shared_ptr<TOdbcConnection> connection, std::string sql)
    : TDataSet(std::move(sql)), FConnection(std::move(connection)) {
  Start();
}

void TOdbcDataSet::Start() {
  FStatement = FConnection->Execute(Statement());
  DescribeColumns(*FConnection, FStatement.Get(), Statement(), FNames, FReal);
  FValues.assign(FNames.size(), std::string());
  FNulls.assign(FNames.size(), true);
  FRowsPassed = 0;
  FEof = FNames.empty();
  if (!FEof) Fetch();
}

void TOdbcDataSet::Fetch() {
  const SQLRETURN rc = SQLFetch(FStatement.Get());
  FConnection->Check(rc, SQL_HANDLE_STMT, FStatement.Get(), Statement());
  if (rc == SQL_NO_DATA) {
    FEof = true;
    FValues.assign(FNames.size(), std::string());
    FNulls.assign(FNames.size(), true);
    // Nothing more to read: the driver's copy of the result goes now, not with the data set.
    FStatement = TOdbcStatement();
    return;
  }
  for (size_t i = 0; i < FNames.size(); ++i) {
    bool null = false;
    FValues[i] = ReadField(*FConnection, FStatement.Get(), Statement(),
                           static_cast<SQLUSMALLINT>(i + 1), FReal[i], null);
    FNulls[i] = null;
  }
}

std::shared_ptr<const TKeptRows> ReadOdbcResult(TOdbcConnection& connection, SQLHANDLE statement,
                                                const std::string& sql) {
  auto rows = std::make_shared<TKeptRows>();
  std::vector<bool> real;
  DescribeColumns(connection, statement, sql, rows->Names, real);
  for (const std::string& name : rows->Names) rows->Bytes += TKeptRows::kCellOverhead + name.size();
  if (rows->Names.empty()) return rows;
  for (;;) {
    const SQLRETURN rc = SQLFetch(statement);
    connection.Check(rc, SQL_HANDLE_STMT, statement, sql);
    if (rc == SQL_NO_DATA) break;
    for (size_t i = 0; i < rows->Names.size(); ++i) {
      bool null = false;
      rows->Cells.push_back(
          ReadField(connection, statement, sql, static_cast<SQLUSMALLINT>(i + 1), real[i], null));
      rows->Nulls.push_back(null);
      rows->Bytes += TKeptRows::kCellOverhead + rows->Cells.back().size();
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
