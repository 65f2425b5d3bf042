// Holding answers read ahead and dropping those a write could change.
#include "host/db/TAheadAnswers.h"

#include <algorithm>

#include "host/db/TKeptDataSet.h"
#include "host/db/TLiftedStatement.h"

namespace {

// char(n) compares without its padding; for the other text types values that differ only there
// are taken as possibly equal, which costs an answer, never a wrong one.
std::string_view WithoutTrailingBlanks(std::string_view value) {
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  return value;
}

void AddValue(std::string& values, std::string_view value) {
  values += WithoutTrailingBlanks(value);
  values += '\0';
}

}  // namespace

void TAheadAnswers::Hold(const std::string& sql, const TLiteralEqualities& select,
                         std::shared_ptr<const TKeptRows> rows) {
  if (FAnswers.contains(sql)) return;
  const std::unordered_set<std::string>& byteEqual = FByteEqual[select.Table];
  // Terms on other columns are taken to hold for any row.
  std::vector<std::pair<std::string, std::string>> terms;
  for (const TLiteralEqualities::TTerm& term : select.Terms) {
    if (byteEqual.contains(term.Column)) terms.emplace_back(term.Column, term.Value);
  }
  std::sort(terms.begin(), terms.end());
  std::string groupKey = select.Table;
  std::string values;
  TGroup group;
  group.Table = select.Table;
  for (const auto& [column, value] : terms) {
    groupKey += '\0';
    groupKey += column;
    group.Columns.push_back(column);
    AddValue(values, value);
  }
  auto [found, added] = FGroups.try_emplace(groupKey, std::move(group));
  found->second.ByValues[values].push_back(sql);
  FAnswers.emplace(sql, TAnswer{std::move(rows), select.Table, groupKey, values});
  FOrder.push_back(sql);
  while (FAnswers.size() > kMaxAnswers && !FOrder.empty()) {
    Drop(FOrder.front());
    FOrder.pop_front();
  }
  if (FOrder.size() > 2 * kMaxAnswers) {
    std::erase_if(FOrder, [this](const std::string& held) { return !FAnswers.contains(held); });
  }
}

std::unique_ptr<TDataSet> TAheadAnswers::Find(const std::string& sql) const {
  const auto found = FAnswers.find(sql);
  if (found == FAnswers.end()) return nullptr;
  return std::make_unique<TKeptDataSet>(sql, found->second.Rows);
}

void TAheadAnswers::BeforeStatement(std::string_view sql, const TStatementAccess& access) {
  if (FAnswers.empty() || access.Kind == TStatementAccess::Read) return;
  if (access.Kind == TStatementAccess::Unknown) {
    Clear();
    return;
  }
  const std::string& table = access.Written;
  const auto ofTable = [&table](const auto& group) { return group.second.Table == table; };
  if (std::none_of(FGroups.begin(), FGroups.end(), ofTable)) return;
  LiftLiterals(sql, FSkeleton, FLiterals);
  const TInsertedShape* inserted = InsertedShape();
  if (inserted == nullptr || inserted->Table != table) {
    DropTable(table);
    return;
  }
  for (auto& entry : FGroups) {
    TGroup& group = entry.second;
    if (group.Table != table) continue;
    std::string values;
    bool decided = true;
    bool differs = false;
    for (const std::string& column : group.Columns) {
      const auto term =
          std::find_if(inserted->Terms.begin(), inserted->Terms.end(),
                       [&](const TInsertedShape::TTerm& t) { return t.Column == column; });
      if (term == inserted->Terms.end()) {
        decided = false;  // a default value, unknown here
        break;
      }
      // NULL equals nothing: no answer of the group can gain this row.
      if (term->Literal < 0) {
        differs = true;
        break;
      }
      AddValue(values, Unquoted(FLiterals[static_cast<size_t>(term->Literal)]));
    }
    if (differs) continue;
    std::vector<std::string> gone;
    if (!decided) {
      for (const auto& [groupValues, sqls] : group.ByValues)
        gone.insert(gone.end(), sqls.begin(), sqls.end());
    } else if (const auto same = group.ByValues.find(values); same != group.ByValues.end()) {
      gone = same->second;
    }
    for (const std::string& dropped : gone) Drop(dropped);
  }
}

const TInsertedShape* TAheadAnswers::InsertedShape() {
  if (const auto known = FInsertShapes.find(FSkeleton); known != FInsertShapes.end())
    return known->second ? &*known->second : nullptr;
  std::optional<TInsertedShape> shape = InsertedShapeOf(FSkeleton, FLiterals.size());
  if (FInsertShapes.size() >= kMaxShapes) {
    FUnkept = std::move(shape);
    return FUnkept ? &*FUnkept : nullptr;
  }
  const auto& kept = FInsertShapes.emplace(FSkeleton, std::move(shape)).first->second;
  return kept ? &*kept : nullptr;
}

void TAheadAnswers::Drop(const std::string& sql) {
  const auto found = FAnswers.find(sql);
  if (found == FAnswers.end()) return;
  const auto group = FGroups.find(found->second.Group);
  if (group != FGroups.end()) {
    const auto same = group->second.ByValues.find(found->second.Values);
    if (same != group->second.ByValues.end()) {
      std::erase(same->second, sql);
      if (same->second.empty()) group->second.ByValues.erase(same);
    }
  }
  FAnswers.erase(found);
}

void TAheadAnswers::DropTable(const std::string& table) {
  std::erase_if(FAnswers, [&](const auto& answer) { return answer.second.Table == table; });
  std::erase_if(FGroups, [&](const auto& group) { return group.second.Table == table; });
}

void TAheadAnswers::Clear() {
  FAnswers.clear();
  FOrder.clear();
  FGroups.clear();
  FByteEqual.clear();
}
