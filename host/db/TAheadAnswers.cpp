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

TAheadAnswers::TGroupOf TAheadAnswers::GroupOf(const TLiteralEqualities& select) {
  const std::unordered_set<std::string>& byteEqual = FByteEqual[select.Table];
  // Terms on other columns are taken to hold for any row.
  std::vector<std::pair<std::string, std::string>> terms;
  for (const TLiteralEqualities::TTerm& term : select.Terms) {
    if (byteEqual.contains(term.Column)) terms.emplace_back(term.Column, term.Value);
  }
  std::sort(terms.begin(), terms.end());
  TGroupOf group{select.Table, {}, {}};
  for (const auto& [column, value] : terms) {
    group.Key += '\0';
    group.Key += column;
    group.Columns.push_back(column);
    AddValue(group.Values, value);
  }
  return group;
}

void TAheadAnswers::Hold(const std::string& sql, const TLiteralEqualities& select,
                         std::shared_ptr<const TKeptRows> rows) {
  if (FAnswers.contains(sql)) return;
  TGroupOf of = GroupOf(select);
  TGroup group;
  group.Table = select.Table;
  group.Columns = std::move(of.Columns);
  auto [found, added] = FGroups.try_emplace(of.Key, std::move(group));
  found->second.ByValues[of.Values].push_back(sql);
  FAnswers.emplace(sql, TAnswer{std::move(rows), select.Table, of.Key, of.Values});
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
  if (found == FAnswers.end() || !found->second.Rows) return nullptr;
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
  const TLiteralShape* inserted = InsertedShape();
  if (inserted == nullptr || inserted->Table != table) {
    DropTable(table);
    return;
  }
  for (auto& entry : FGroups) {
    TGroup& group = entry.second;
    if (group.Table != table) continue;
    // A default value is unknown here; NULL equals nothing, so no answer of the group can gain
    // the row.
    std::string values;
    bool null = false;
    const bool decided = InsertedValues(*inserted, group.Columns, values, null);
    if (decided && null) continue;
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

void TAheadAnswers::Fill(const std::string& sql, std::shared_ptr<const TKeptRows> rows) {
  const auto found = FAnswers.find(sql);
  if (found != FAnswers.end() && !found->second.Rows) found->second.Rows = std::move(rows);
}

bool TAheadAnswers::InsertedValues(const TLiteralShape& inserted,
                                   const std::vector<std::string>& columns, std::string& values,
                                   bool& null) const {
  values.clear();
  null = false;
  for (const std::string& column : columns) {
    const auto term =
        std::find_if(inserted.Terms.begin(), inserted.Terms.end(),
                     [&](const TLiteralShape::TTerm& t) { return t.Column == column; });
    if (term == inserted.Terms.end()) return false;
    if (term->Literal < 0) {
      null = true;
      return true;
    }
    AddValue(values, Unquoted(FLiterals[static_cast<size_t>(term->Literal)]));
  }
  return true;
}

bool TAheadAnswers::UnseenByUncommitted(
    const TLiteralEqualities& select, uint64_t generation, const std::vector<std::string>& writes,
    const std::function<TStatementAccess(const std::string&)>& accessOf) {
  const TGroupOf group = GroupOf(select);
  TUncommittedRows& rows = FUncommitted[group.Key];
  if (rows.Generation != generation || rows.Read > writes.size()) {
    rows = TUncommittedRows();
    rows.Generation = generation;
  }
  std::string values;
  for (; rows.Read < writes.size() && !rows.Unknown; ++rows.Read) {
    const std::string& write = writes[rows.Read];
    const TStatementAccess access = accessOf(write);
    if (access.Kind == TStatementAccess::Read) continue;
    if (access.Kind == TStatementAccess::Unknown) {
      rows.Unknown = true;
      break;
    }
    if (access.Written != select.Table) continue;
    LiftLiterals(write, FSkeleton, FLiterals);
    const TLiteralShape* inserted = InsertedShape();
    bool null = false;
    if (inserted == nullptr || inserted->Table != select.Table ||
        !InsertedValues(*inserted, group.Columns, values, null)) {
      rows.Unknown = true;
      break;
    }
    // NULL equals nothing: the lookup cannot select this row.
    if (!null) rows.Values.insert(values);
  }
  return !rows.Unknown && !rows.Values.contains(group.Values);
}

const TLiteralShape* TAheadAnswers::KnownShape(
    TShapes& shapes, std::optional<TLiteralShape> (*read)(std::string_view, size_t)) {
  if (const auto known = shapes.find(FSkeleton); known != shapes.end())
    return known->second ? &*known->second : nullptr;
  std::optional<TLiteralShape> shape = read(FSkeleton, FLiterals.size());
  if (shapes.size() >= kMaxShapes) {
    FUnkept = std::move(shape);
    return FUnkept ? &*FUnkept : nullptr;
  }
  const auto& kept = shapes.emplace(FSkeleton, std::move(shape)).first->second;
  return kept ? &*kept : nullptr;
}

std::optional<TLiteralEqualities> TAheadAnswers::SelectedBy(std::string_view sql) {
  LiftLiterals(sql, FSkeleton, FLiterals);
  const TLiteralShape* shape = KnownShape(FSelectShapes, SelectedShapeOf);
  if (shape == nullptr) return std::nullopt;
  return EqualitiesOf(*shape, FLiterals);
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
  FUncommitted.clear();
  FAnswers.clear();
  FOrder.clear();
  FGroups.clear();
  FByteEqual.clear();
}
