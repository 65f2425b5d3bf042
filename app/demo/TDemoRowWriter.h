// Writing the demo company's rows, one insert each, and telling the progress as it goes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/demo/TDemoCompany.h"
#include "host/QuotedStr.h"
#include "host/db/TDatabase.h"

// Builds and runs one insert per row; every value goes in as a quoted literal.
class TDemoRowWriter {
 public:
  TDemoRowWriter(TDatabase& database, const TDemoCompany::TProgress& progress)
      : FDatabase(&database), FProgress(&progress) {}

  // The part of the company the rows that follow belong to, for the progress report.
  void StartPart(const char* part) {
    FPart = part;
    Report();
  }
  void Insert(std::string_view table, std::initializer_list<const char*> columns,
              std::initializer_list<std::string> values) {
    Insert(table, std::vector<std::string_view>(columns.begin(), columns.end()),
           std::vector<std::string>(values));
  }

  template <class TValues>
  void Insert(std::string_view table, const std::vector<std::string_view>& columns,
              const TValues& values) {
    if (columns.size() != values.size()) {
      throw std::logic_error("demo insert into " + std::string(table) + ": column count " +
                             std::to_string(columns.size()) + " and value count " +
                             std::to_string(values.size()) + " differ");
    }
    std::string statement = "insert into ";
    statement += table;
    statement += " (";
    bool first = true;
    for (const std::string_view column : columns) {
      if (!first) statement += ',';
      statement += column;
      first = false;
    }
    statement += ") values (";
    first = true;
    for (const std::string& value : values) {
      if (!first) statement += ',';
      statement += QuotedStr(value);
      first = false;
    }
    statement += ')';
    FDatabase->Execute(statement);
    if (++FRows % kRowsPerReport == 0) Report();
  }

 private:
  static constexpr int64_t kRowsPerReport = 1000;

  void Report() {
    if (*FProgress) (*FProgress)(FPart, FRows);
  }

  TDatabase* FDatabase;
  const TDemoCompany::TProgress* FProgress;
  const char* FPart = "";
  int64_t FRows = 0;
};
