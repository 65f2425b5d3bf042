// A select on SQLite. Reads its rows from the statement while nothing writes; once the
// connection is about to write, takes the remaining rows into a spool and lets the statement
// go. Either way the rows are those of the database when the select started, as on the server.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/db/sqlite/TRowSpool.h"
#include "host/db/sqlite/TSqliteCell.h"
#include "host/db/sqlite/TSqliteConnection.h"
#include "host/db/sqlite/TStatementLease.h"
#include "host/db/sqlite/TSteppingReader.h"
#include "platform/TDataSet.h"

class TSqliteDataSet : public TDataSet, private TSteppingReader {
 public:
  // Raises EDatabaseError for a text of several statements or one SQLite refuses.
  TSqliteDataSet(std::string sql, std::shared_ptr<TSqliteConnection> connection);
  ~TSqliteDataSet() override { StopStepping(); }

  bool IsEmpty() override { return !FHasRows; }
  bool Eof() override { return FEof; }
  // Counted from the rows themselves, so the count is exactly what the reader will get.
  int64_t RecordCount() override;
  void First() override;
  void Next() override;
  int FieldCount() override { return static_cast<int>(FNames.size()); }
  std::string FieldName(int index) override { return FNames.at(static_cast<size_t>(index)); }

 protected:
  int FieldIndex(std::string_view name) override;
  std::string_view FieldText(int index) override { return Load(index).Text; }
  bool FieldIsNull(int index) override { return Load(index).Type == SQLITE_NULL; }

 private:
  // A column of the current row in text form.
  struct TColumn {
    std::string Text;
    int Type = SQLITE_NULL;
    uint64_t LoadedAt = 0;  // the row it was converted for
  };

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

  // To STEPPING, on the first row.
  void Start(TStatementLease lease);
  // Out of STEPPING: the statement goes back to the pool.
  void StopStepping();
  void Step();
  void ReadNames(sqlite3_stmt* statement);
  // STEPPING -> SPOOLED.
  void Detach() override;
  const TSqliteAccess& ReadAccess() override { return FLease.Access(); }
  void ReadSpooled();
  // Each column is converted once per row, when first read.
  const TColumn& Load(int index);
  TSqliteCell LiveCell(int index) const;

  std::shared_ptr<TSqliteConnection> FConnection;
  TOpenMark FOpen;
  TStatementLease FLease;             // held while stepping; released once done or detached
  std::unique_ptr<TRowSpool> FSpool;  // made only when a write comes while stepping
  int64_t FSpoolRead = 0;
  std::vector<TSqliteCell> FCells;  // the current row once it comes from the spool
  std::optional<std::string> FFailure;
  std::vector<std::string> FNames;
  std::unordered_map<std::string, int> FIndex;
  std::vector<TColumn> FColumns;
  uint64_t FRow = 0;  // counts row moves, so cached values of an earlier row are never reused
  int64_t FPosition = 0;
  bool FEof = true;
  bool FHasRows = false;
  bool FNamesRead = false;
};
