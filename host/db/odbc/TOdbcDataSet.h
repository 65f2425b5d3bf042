// The rows of one select, fetched one at a time as the caller moves on; every value is read as
// text, numbers as the server writes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/db/TKeptRows.h"
#include "host/db/odbc/TOdbcHandle.h"
#include "platform/TDataSet.h"

class TOdbcConnection;
class TOdbcRowReader;

class TOdbcDataSet : public TDataSet {
 public:
  // Raises EDatabaseError naming `sql` when it fails.
  TOdbcDataSet(std::shared_ptr<TOdbcConnection> connection, std::string sql);
  ~TOdbcDataSet() override;

  bool IsEmpty() override;
  int64_t RecordCount() override;
  bool Eof() override { return FEof; }
  void First() override;
  void Next() override;
  int FieldCount() override { return static_cast<int>(FNames.size()); }
  std::string FieldName(int index) override { return FNames.at(static_cast<size_t>(index)); }

 protected:
  int FieldIndex(std::string_view name) override;
  std::string_view FieldText(int index) override { return FValues[static_cast<size_t>(index)]; }
  bool FieldIsNull(int index) override { return FNulls[static_cast<size_t>(index)]; }

 private:
  void Start();
  void Fetch();

  std::shared_ptr<TOdbcConnection> FConnection;
  TOdbcStatement FStatement;
  std::unique_ptr<TOdbcRowReader> FRows;  // of FStatement's result
  std::vector<std::string> FNames;
  std::vector<std::string> FValues;
  std::vector<bool> FNulls;
  // Columns of a floating-point type, rewritten as the other backends write them.
  std::vector<bool> FReal;
  bool FEof = true;
  int64_t FRowsPassed = 0;
  int64_t FCount = -1;
  uint64_t FSession = 0;  // TOdbcConnection::Session of FStatement
};

// Every row of the result `statement` stands on (of `sql`, named in a failure), read to its end
// as a data set would read it; the statement stays on that result.
std::shared_ptr<const TKeptRows> ReadOdbcResult(TOdbcConnection& connection, SQLHANDLE statement,
                                                const std::string& sql);
