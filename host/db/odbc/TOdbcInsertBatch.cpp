// The server runs a multi-row insert as one statement: all its rows or none, the transaction
// going on either way, so a failed batch is sent again row by row to find the row that fails
// (those before it are then written, as they would have been one by one). A failure that ends
// the transaction or the session is raised as it is: nothing could be sent again in it.
//
// Where every value of every row is a quoted text, as the job writes all of a ledger row's, and
// the session's text is UTF-8 both ways, the rows go as arrays of parameters of one prepared
// insert instead: the server parses the insert once per table rather than every row's text each
// time, and a string parameter is what the quoted literal was, the same bytes converted to the
// column's type in the same way. The server runs such an array as one statement too.
#include "host/db/odbc/TOdbcInsertBatch.h"

#include <algorithm>
#include <string_view>

#include "host/db/TQueryTemplate.h"
#include "host/db/odbc/TOdbcConnection.h"
#include "platform/EDatabaseError.h"

namespace {

constexpr size_t kMaxRows = 200;
constexpr size_t kMaxLength = 1 << 20;
constexpr std::string_view kInto = "insert into ";
constexpr std::string_view kValues = ") values (";

// Where the parenthesis opened at `open` closes, quotes skipped ('' and "" within them are the
// quote itself; a backslash is no escape in the session's mode); npos when it never does.
size_t Closing(const std::string& sql, size_t open) {
  int depth = 0;
  for (size_t i = open; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      for (++i; i < sql.size(); ++i) {
        if (sql[i] != c) continue;
        if (i + 1 < sql.size() && sql[i + 1] == c) {
          ++i;
          continue;
        }
        break;
      }
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return i;
    }
  }
  return std::string::npos;
}

// The failure of `statement`, raised later, behind `behind` statements that took no effect.
[[noreturn]] void Raise(const EDatabaseError& error, const std::string& statement, size_t behind) {
  const std::string what = error.what();
  throw EDatabaseError(what.substr(0, what.find("\n  statement: ")), statement, true,
                       static_cast<int>(behind));
}

// The values of a row "('a', 'b''c', ...)" of `columns` quoted texts, unquoted into `values`;
// false where any is something else (a number, NULL, an expression), or the count differs.
bool QuotedValues(std::string_view row, size_t columns, std::string* values) {
  size_t at = 1;
  const auto skipBlanks = [&] {
    while (at < row.size() && (row[at] == ' ' || row[at] == '\t' || row[at] == '\n')) ++at;
  };
  for (size_t column = 0;; ++column) {
    skipBlanks();
    if (column == columns || !ReadQuotedLiteral(row, at, values[column])) return false;
    skipBlanks();
    if (at >= row.size()) return false;
    if (row[at] == ')') return at + 1 == row.size() && column + 1 == columns;
    if (row[at] != ',') return false;
    ++at;
  }
}

bool Fatal(const EDatabaseError& error, TOdbcConnection& connection) {
  const std::string what = error.what();
  return connection.Broken() || what.find("SQLSTATE 40001") != std::string::npos ||
         what.find("Lock wait timeout") != std::string::npos;
}

}  // namespace

bool TOdbcInsertBatch::Add(const std::string& sql) {
  if (!sql.starts_with(kInto)) return false;
  const size_t values = sql.find(kValues);
  if (values == std::string::npos) return false;
  const std::string_view head(sql.data(), values);
  if (head.find_first_of("'\";") != std::string_view::npos) return false;
  const size_t open = values + kValues.size() - 1;
  if (Closing(sql, open) != sql.size() - 1) return false;
  const std::string_view prefix(sql.data(), open);
  if (!FStatements.empty() &&
      (prefix != FPrefix || FStatements.size() >= kMaxRows || FLength >= kMaxLength))
    Send();
  if (FStatements.empty()) FPrefix.assign(prefix);
  FStatements.push_back(sql);
  FLength += sql.size() - open + 1;
  return true;
}

void TOdbcInsertBatch::Drop() {
  FStatements.clear();
  FLength = 0;
}

void TOdbcInsertBatch::Send() {
  if (FStatements.empty()) return;
  std::vector<std::string> statements = std::move(FStatements);
  Drop();
  if (statements.size() > 1) {
    try {
      if (!SendBound(statements)) {
        std::string batch = FPrefix;
        for (size_t i = 0; i < statements.size(); ++i)
          batch.append(i == 0 ? "" : ",").append(statements[i], FPrefix.size());
        FConnection.Run(batch);
      }
      return;
    } catch (const EDatabaseError& error) {
      if (Fatal(error, FConnection)) Raise(error, statements[0], statements.size());
    }
  }
  for (size_t i = 0; i < statements.size(); ++i) {
    try {
      FConnection.Run(statements[i]);
    } catch (const EDatabaseError& error) {
      Raise(error, statements[i], statements.size() - i);
    }
  }
}

bool TOdbcInsertBatch::SendBound(const std::vector<std::string>& statements) {
  if (!FConnection.Utf8Bytes()) return false;
  const size_t open = FPrefix.find('(');
  if (open == std::string::npos) return false;
  const size_t columns =
      static_cast<size_t>(std::count(FPrefix.begin() + open, FPrefix.end(), ',')) + 1;
  const size_t rows = statements.size();
  // Row by row into one array kept from batch to batch, then column by column: each value in a
  // slot as wide as the column's widest, with its length.
  if (FValues.size() < rows * columns) FValues.resize(rows * columns);
  std::vector<size_t> width(columns, 1);
  for (size_t r = 0; r < rows; ++r) {
    std::string* values = FValues.data() + r * columns;
    if (!QuotedValues(std::string_view(statements[r]).substr(FPrefix.size()), columns, values))
      return false;
    for (size_t c = 0; c < columns; ++c) width[c] = std::max(width[c], values[c].size() + 1);
  }
  std::string sql = FPrefix + "(";
  for (size_t c = 0; c < columns; ++c) sql += c == 0 ? "?" : ", ?";
  sql += ")";
  // Prepared on an ended session: gone with it.
  if (FPreparedSession != FConnection.Session()) {
    FPrepared.clear();
    FPreparedSession = FConnection.Session();
  }
  auto found = FPrepared.find(FPrefix);
  if (found == FPrepared.end()) found = FPrepared.emplace(FPrefix, FConnection.Prepare(sql)).first;
  const SQLHANDLE statement = found->second.Get();
  std::vector<std::vector<char>> buffers(columns);
  std::vector<std::vector<SQLLEN>> lengths(columns, std::vector<SQLLEN>(rows));
  SQLFreeStmt(statement, SQL_RESET_PARAMS);
  FConnection.Check(SQLSetStmtAttr(statement, SQL_ATTR_PARAM_BIND_TYPE,
                                   reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0),
                    SQL_HANDLE_STMT, statement, sql);
  FConnection.Check(
      SQLSetStmtAttr(statement, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0),
      SQL_HANDLE_STMT, statement, sql);
  for (size_t c = 0; c < columns; ++c) {
    buffers[c].resize(width[c] * rows);
    for (size_t r = 0; r < rows; ++r) {
      const std::string& value = FValues[r * columns + c];
      std::copy(value.begin(), value.end(),
                buffers[c].begin() + static_cast<std::ptrdiff_t>(r * width[c]));
      lengths[c][r] = static_cast<SQLLEN>(value.size());
    }
    FConnection.Check(SQLBindParameter(statement, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT,
                                       SQL_C_CHAR, SQL_VARCHAR, width[c] - 1, 0, buffers[c].data(),
                                       static_cast<SQLLEN>(width[c]), lengths[c].data()),
                      SQL_HANDLE_STMT, statement, sql);
  }
  // The buffers go with this call: the statement keeps no pointer to them afterwards, whether
  // it ran or not (its failure is read first: unbinding clears it).
  const SQLRETURN rc = SQLExecute(statement);
  try {
    FConnection.Check(rc, SQL_HANDLE_STMT, statement, sql);
  } catch (...) {
    SQLFreeStmt(statement, SQL_RESET_PARAMS);
    throw;
  }
  SQLFreeStmt(statement, SQL_RESET_PARAMS);
  return true;
}
