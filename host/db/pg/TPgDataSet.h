// A select read from PostgreSQL as a stream, or through a cursor inside a transaction: a bounded
// window of rows is held (128 streamed, up to 1,024 fetched), never the whole.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/db/pg/TPgConnectionPool.h"
#include "platform/TDataSet.h"

class TPgDataSet : public TDataSet {
 public:
  // Runs the select at once: an error in it is raised here.
  TPgDataSet(std::shared_ptr<TPgConnectionPool> pool, std::string sql);
  // The whole result of the select, read already (TPgConnection::ReadAhead).
  TPgDataSet(std::shared_ptr<TPgConnectionPool> pool, std::string sql, TPgResult whole);
  ~TPgDataSet() override;

  bool IsEmpty() override;
  int64_t RecordCount() override;
  bool Eof() override;
  void First() override;
  void Next() override;
  int FieldCount() override;
  std::string FieldName(int index) override;

 protected:
  int FieldIndex(std::string_view name) override;
  std::string_view FieldText(int index) override;
  bool FieldIsNull(int index) override;

 private:
  void Start();
  // Reads the select whole when it ends within the window; false (nothing kept) when not.
  bool StartWithinWindow(TPgConnection& connection, bool cancellable = false);
  void StartCursor(std::shared_ptr<TPgConnection> connection);
  // Reads rows until the window is full or the stream is over.
  void Fill();
  void Fetch();
  void TakeFetched(TPgResult rows);
  void Release();
  void StopStream();
  void TakeNames(const PGresult* result);
  void Keep(TPgResult rows);
  void KeepWhole(TPgResult result);

  std::shared_ptr<TPgConnectionPool> FPool;
  // Set while rows remain to be read from the server.
  std::shared_ptr<TPgConnection> FConnection;
  // Set while the cursor has rows left; the rows then come from FConnection by fetching.
  std::string FCursor;
  int FCursorGeneration = 0;
  int FFetchRows = 0;  // the rows the cursor's last fetch asked for
  // Results of one row (streamed) or of a fetch; the current row is FRowInFront of the front.
  std::deque<TPgResult> FRows;
  int FRowInFront = 0;
  std::vector<std::string> FNames;
  std::unordered_map<std::string, int> FIndexes;
  int64_t FRowsRead = 0;
  int64_t FRowsPassed = 0;
  int64_t FCount = -1;
  bool FWhole = false;
};
