// The server runs a multi-row insert as one statement: all its rows or none, the transaction
// going on either way, so a failed batch is sent again row by row to find the row that fails
// (those before it are then written, as they would have been one by one). A failure that ends
// the transaction or the session is raised as it is: nothing could be sent again in it.
#include "host/db/odbc/TOdbcInsertBatch.h"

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
  const std::string prefix = sql.substr(0, open);
  if (!FRows.empty() && (prefix != FPrefix || FRows.size() >= kMaxRows || FLength >= kMaxLength))
    Send();
  FPrefix = prefix;
  FStatements.push_back(sql);
  FRows.push_back(sql.substr(open));
  FLength += FRows.back().size() + 1;
  return true;
}

void TOdbcInsertBatch::Drop() {
  FStatements.clear();
  FRows.clear();
  FLength = 0;
}

void TOdbcInsertBatch::Send() {
  if (FRows.empty()) return;
  std::vector<std::string> statements = std::move(FStatements);
  std::vector<std::string> rows = std::move(FRows);
  Drop();
  if (rows.size() > 1) {
    std::string batch = FPrefix;
    for (size_t i = 0; i < rows.size(); ++i) batch.append(i == 0 ? "" : ",").append(rows[i]);
    try {
      FConnection.Run(batch);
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
