// The results of one run's declared lookups, kept in memory by their typed keys so that a
// repeated lookup is answered without the database. What a write could change is the session's
// to drop (TkqDECoder): all of it, or the results of one group.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/db/TKeptRows.h"
#include "platform/TDataSet.h"

class TReadCache {
 public:
  // At most this many results are kept, the least recently used dropped first...
  static constexpr size_t kMaxResults = 10000;
  // ...and at most this much memory...
  static constexpr size_t kMaxBytes = 4 << 20;
  // ...and none larger than this (the rest of such a lookup is read from the database).
  static constexpr size_t kMaxResultBytes = 64 << 10;

  bool Has(const std::string& key) const { return FIndex.contains(key); }
  // The kept result of `key` read as a data set of `statement`, or null.
  std::unique_ptr<TDataSet> Find(const std::string& key, const std::string& statement);
  // Keeps `rows` as the result of `key`. A non-empty `group` names what an insert of the run's
  // own must drop it by (DropGroup).
  void Keep(const std::string& key, std::shared_ptr<const TKeptRows> rows, std::string group = {});
  // Reads `live` (the result of `key`'s `statement`) into memory and keeps it, when it is small
  // enough; gives its rows back either way.
  std::unique_ptr<TDataSet> KeepLive(const std::string& key, std::string group,
                                     const std::string& statement, std::unique_ptr<TDataSet> live);
  void DropGroup(const std::string& group);
  void Clear();

  size_t Results() const { return FIndex.size(); }
  size_t Bytes() const { return FBytes; }

 private:
  struct TResult {
    std::string Key;
    std::string Group;
    std::shared_ptr<const TKeptRows> Rows;
  };
  void Drop(std::list<TResult>::iterator result);

  std::list<TResult> FResults;  // most recently used first
  // Keyed by each result's own key, which stays in place in its list node.
  std::unordered_map<std::string_view, std::list<TResult>::iterator> FIndex;
  std::unordered_map<std::string, std::vector<std::string>> FGroups;
  size_t FBytes = 0;
};
