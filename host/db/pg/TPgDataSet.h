// A select read from PostgreSQL as a stream: a bounded window of rows is held, never the whole.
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
  // Reads rows until the window is full or the stream is over.
  void Fill();
  void Release();
  void StopStream();

  std::shared_ptr<TPgConnectionPool> FPool;
  // Set while rows remain to be read from the server.
  TPgConnection* FConnection = nullptr;
  // Single-row results; the front is the current row.
  std::deque<TPgResult> FRows;
  std::vector<std::string> FNames;
  std::unordered_map<std::string, int> FIndexes;
  int64_t FRowsRead = 0;
  int64_t FRowsPassed = 0;
  int64_t FCount = -1;
  bool FWhole = false;
};
