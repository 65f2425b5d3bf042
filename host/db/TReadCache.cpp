// Keeping, finding and dropping a run's lookup results.
#include "host/db/TReadCache.h"

#include <algorithm>

#include "host/db/TCachedResultSet.h"

namespace {

// List and index nodes, the shared rows' block, the vectors' own parts.
constexpr size_t kResultOverhead = 384;

}  // namespace

// FResults owns the results, FIndex finds them by key and FGroups lists the keys of each group. A
// hit is spliced to the front, which moves the node without copying it, so the index's iterators
// and key views stay valid.
std::unique_ptr<TDataSet> TReadCache::Find(const std::string& key, const std::string& statement) {
  const auto found = FIndex.find(key);
  if (found == FIndex.end()) return nullptr;
  FResults.splice(FResults.begin(), FResults, found->second);
  return std::make_unique<TCachedResultSet>(statement, found->second->Rows);
}

void TReadCache::Keep(const std::string& key, std::shared_ptr<const TKeptRows> rows,
                      std::string group) {
  if (!rows || rows->Bytes > kMaxResultBytes) return;
  // The old result goes first: emplace would leave its index entry in place, while its bytes
  // stayed counted.
  if (const auto old = FIndex.find(key); old != FIndex.end()) Drop(old->second);
  if (FIndex.empty()) FIndex.reserve(kMaxResults);
  // Drop subtracts this same sum, so the two must change together. Rows of 1000 bytes with a
  // 20-byte key and a 6-byte group count as 1410.
  const size_t bytes = rows->Bytes + kResultOverhead + key.size() + group.size();
  if (!group.empty()) FGroups[group].push_back(key);
  FResults.push_front({key, std::move(group), std::move(rows)});
  FIndex.emplace(FResults.front().Key, FResults.begin());
  FBytes += bytes;
  while (FIndex.size() > kMaxResults || FBytes > kMaxBytes) Drop(std::prev(FResults.end()));
}

std::unique_ptr<TDataSet> TReadCache::KeepLive(const std::string& key, std::string group,
                                               const std::string& statement,
                                               std::unique_ptr<TDataSet> live) {
  auto rows = std::make_shared<TKeptRows>();
  const int columns = live->FieldCount();
  for (int i = 0; i < columns; ++i) {
    rows->Names.push_back(live->FieldName(i));
    rows->Bytes += TKeptRows::kCellOverhead + rows->Names.back().size();
  }
  while (!live->Eof()) {
    KeepRow(*rows, *live);
    // Moving on before the size check leaves a live data set that is handed over at the first row
    // not yet in `rows`. If the row that passes the limit is the last, the loop ends instead and
    // Keep turns the result away.
    live->Next();
    // Too large to keep: the kept part is read first, then the live data set goes on.
    if (rows->Bytes > kMaxResultBytes && !live->Eof())
      return std::make_unique<TCachedResultSet>(statement, std::move(rows), std::move(live));
  }
  live.reset();
  // `rows` is shared rather than moved, since the data set returned below reads it whether or not
  // Keep took it.
  if (columns > 0) Keep(key, rows, std::move(group));
  return std::make_unique<TCachedResultSet>(statement, std::move(rows));
}

void TReadCache::DropGroup(const std::string& group) {
  const auto found = FGroups.find(group);
  if (found == FGroups.end()) return;
  // The keys are moved out and the group erased first, because Drop edits the group's own list and
  // would otherwise change it during the walk.
  const std::vector<std::string> keys = std::move(found->second);
  FGroups.erase(found);
  for (const std::string& key : keys) {
    if (const auto result = FIndex.find(key); result != FIndex.end()) Drop(result->second);
  }
}

void TReadCache::Clear() {
  FResults.clear();
  FIndex.clear();
  FGroups.clear();
  FBytes = 0;
}

void TReadCache::Drop(std::list<TResult>::iterator result) {
  FBytes -= result->Rows->Bytes + kResultOverhead + result->Key.size() + result->Group.size();
  if (!result->Group.empty()) {
    if (const auto group = FGroups.find(result->Group); group != FGroups.end()) {
      std::erase(group->second, result->Key);
      if (group->second.empty()) FGroups.erase(group);
    }
  }
  // The index entry goes before the node, as its key is a view into the node's Key.
  FIndex.erase(result->Key);
  FResults.erase(result);
}
