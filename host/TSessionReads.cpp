// Answering declared lookups from memory, dropping what a write could change, prefetching.
#include "host/TSessionReads.h"

#include <algorithm>

#include "host/QuotedStr.h"
#include "host/TkqDECoder.h"
#include "host/db/AdaptDialect.h"
#include "host/db/TCachedResultSet.h"
#include "host/db/TKeySetRead.h"
#include "host/db/WriteReach.h"
#include "platform/TextCase.h"

namespace {

// char(n) compares without its padding; for the other text types values that differ only there
// are taken as possibly equal, which costs a kept result, never a wrong one.
std::string_view WithoutTrailingBlanks(std::string_view value) {
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  return value;
}

// The length goes in front of the bytes so that neighbouring values cannot run together: "AB","C"
// becomes 2 AB 1 C, while "A","BC" becomes 1 A 2 BC. Blanks at the end are cut first, so "AB " and
// "AB" land in the same group.
void AddGroupValue(std::string& group, std::string_view value) {
  value = WithoutTrailingBlanks(value);
  const auto size = static_cast<uint32_t>(value.size());
  group.append(reinterpret_cast<const char*>(&size), sizeof size);
  group += value;
}

// The template's address stands for the lookup, which keeps equal key values of two lookups in
// separate groups. A template must therefore stay at its address while results of it are kept.
std::string GroupHead(const TQueryTemplate& lookup) {
  const auto address = reinterpret_cast<uintptr_t>(&lookup);
  return {reinterpret_cast<const char*>(&address), sizeof address};
}

// The tables of a from list ("JSKKAA,JSKKAB"), lower case.
std::vector<std::string> TablesOf(std::string_view from) {
  std::vector<std::string> tables;
  while (!from.empty()) {
    const size_t comma = from.find(',');
    // Without a comma the length is npos and the rest of the list is taken; the loop then ends
    // below.
    std::string_view table = from.substr(0, comma);
    while (!table.empty() && table.front() == ' ') table.remove_prefix(1);
    while (!table.empty() && table.back() == ' ') table.remove_suffix(1);
    if (!table.empty()) tables.push_back(LowerText(table));
    if (comma == std::string_view::npos) break;
    from.remove_prefix(comma + 1);
  }
  return tables;
}

// A lookup of one key is read as its own text: one statement either way.
constexpr size_t kMinKeySet = 2;

}  // namespace

TSessionReads::TSessionReads(TDatabase& database,
                             const std::function<void(const std::string&)>& trace)
    : FDatabase(database), FTrace(trace) {}

TSessionReads::~TSessionReads() = default;

// Templates are told apart by address, so declaring one again changes nothing. The tables gathered
// here are the ones Reaches asks about and ReadColumnTypes reads together.
void TSessionReads::Declare(std::span<const TQueryTemplate* const> lookups) {
  for (const TQueryTemplate* lookup : lookups) {
    if (std::find(FLookups.begin(), FLookups.end(), lookup) != FLookups.end()) continue;
    FLookups.push_back(lookup);
    FMatcher.Declare(*lookup);
    for (std::string& table : TablesOf(lookup->Table)) {
      if (std::find(FReadTables.begin(), FReadTables.end(), table) == FReadTables.end())
        FReadTables.push_back(std::move(table));
    }
  }
}

// The head must be the insert's exact text up to its first value, and the columns must stand in
// the order of the values, because OwnInsert finds a value by its position alone.
void TSessionReads::DeclarePassInsert(std::string head, std::vector<std::string> columns) {
  FInsertHead = std::move(head);
  FInsertColumns = std::move(columns);
  for (std::string& column : FInsertColumns) column = LowerText(column);
}

void TSessionReads::BeginPass(const TPassTables& tables, std::vector<std::string> own) {
  FPass.emplace();
  FPass->Rows = {LowerText(tables.Rows.Table), LowerText(tables.Rows.Column), tables.Rows.Value};
  FPass->Own = std::move(own);
  FPass->InTransaction = FDatabase.PassInTransaction();
  // A pass in a transaction that was already open adds to what earlier passes wrote there, since
  // those rows are still uncommitted. Otherwise both records start afresh.
  if (!FPass->InTransaction) {
    FForeignInTransaction = false;
    FWrittenInTransaction.clear();
  }
  for (const std::string& table : tables.Written) FWrittenInTransaction.insert(LowerText(table));
  if (!FPass->Rows.Table.empty()) FWrittenInTransaction.insert(FPass->Rows.Table);
  // Where the insert carries the value that marks the pass's rows. When the column is not among
  // the insert's, KindColumn stays unset and OwnInsert recognises nothing, so the pass's inserts
  // count as foreign.
  const auto kind = std::find(FInsertColumns.begin(), FInsertColumns.end(), FPass->Rows.Column);
  if (!FPass->Rows.Table.empty() && kind != FInsertColumns.end())
    FPass->KindColumn = static_cast<size_t>(kind - FInsertColumns.begin());
}

void TSessionReads::EndPass() {
  // Outside a pass every write drops everything: nothing kept needs the pass's groups.
  FPass.reset();
}

// A null FCache is the switched-off state that the other methods test. Drop comes first so that
// reads on their way and their keys go as well; enabling twice keeps what is cached.
void TSessionReads::SetEnabled(bool enabled) {
  if (!enabled) {
    Drop();
    FCache.reset();
  } else if (!FCache) {
    FCache = std::make_unique<TReadCache>();
  }
}

// Forgets everything read, down to column types and failed key sets, but not the pass: its rows,
// its own statements and its Foreign mark stay, as what it wrote may still be uncommitted.
void TSessionReads::Drop() {
  FPending.reset();
  FSent.clear();
  FSentKeys.clear();
  ++FGeneration;
  FWroteSinceDrop = false;
  FTypes.clear();
  FTableTypes.clear();
  FKeySetFailed.clear();
  if (FPass) {
    FPass->Reaches.reset();
    FPass->ByteEqual.reset();
    FPass->Written.reset();
    FPass->Lookups.clear();
  }
  if (FCache) FCache->Clear();
}

void TSessionReads::Trace(const std::string& statement, const char* mark) {
  if (!FTrace) return;
  std::string rewritten;
  std::string line = AdaptDialect(statement, rewritten);
  if (mark != nullptr) line += mark;
  FTrace(line);
}

// For a statement whose effect is unknown. The marks are set before the test for a cache, because
// MaySendApart needs them whether or not anything is kept.
void TSessionReads::Foreign() {
  FWroteSinceDrop = true;
  if (FPass && FPass->InTransaction) FForeignInTransaction = true;
  if (!FCache) return;
  FCache->Clear();
  // What is on its way is read and thrown away at its collection.
  ++FGeneration;
  // It may have changed the schema as well: what was read of it is read again.
  FTypes.clear();
  FTableTypes.clear();
  if (FPass) {
    FPass->Foreign = true;
    FPass->Reaches.reset();
    FPass->ByteEqual.reset();
    // Written points into Lookups, so the two are always cleared together.
    FPass->Written.reset();
    FPass->Lookups.clear();
  }
}

// Asked of the database once and remembered until Drop or Foreign. True is the cautious answer:
// the pass's own statements are then treated as foreign and nothing is read ahead. A pass must be
// open.
bool TSessionReads::Reaches() {
  // A pass that tells no table of its rows has no insert of its own.
  if (FPass->Rows.Table.empty()) return true;
  if (!FPass->Reaches)
    FPass->Reaches = WritesReachFurther(FDatabase, FPass->Rows.Table, FReadTables);
  return *FPass->Reaches;
}

bool TSessionReads::OwnStatement(const std::string& statement) const {
  return FPass && std::find(FPass->Own.begin(), FPass->Own.end(), statement) != FPass->Own.end();
}

// Must run before the write is sent. The pass's own statement empties the cache but leaves the
// generation alone, so answers on their way stay usable; an own insert drops only the groups it
// could change; anything else goes to Foreign.
void TSessionReads::BeforeWrite(const std::string& statement) {
  if (!FCache) {
    FWroteSinceDrop = true;
    if (FPass && FPass->InTransaction && !OwnStatement(statement)) FForeignInTransaction = true;
    return;
  }
  if (OwnStatement(statement) && !Reaches()) {
    // The pass's delete, of rows of its own kind only: what is on its way reads none of them.
    FCache->Clear();
    return;
  }
  if (OwnInsert(statement)) return;
  Foreign();
}

// Works out once per pass how a lookup relates to the pass's inserts. With keys a =, b >=, c = and
// insert columns c, a (both compared by bytes), GroupKeys is {0, 2} and InsertColumns is {1, 0}:
// the same keys, seen from the lookup and from the insert.
const TSessionReads::TLookupInPass& TSessionReads::InPass(const TQueryTemplate& lookup) {
  const auto known = FPass->Lookups.find(&lookup);
  if (known != FPass->Lookups.end()) return known->second;
  TLookupInPass in;
  const std::vector<std::string> tables = TablesOf(lookup.Table);
  in.ReadsWritten = std::find(tables.begin(), tables.end(), FPass->Rows.Table) != tables.end();
  if (in.ReadsWritten) {
    if (!FPass->ByteEqual) FPass->ByteEqual = FDatabase.ByteEqualColumns(FPass->Rows.Table);
    for (size_t i = 0; i < lookup.KeyCount; ++i) {
      const std::string column = LowerText(lookup.Keys[i].Column);
      const auto inserted = std::find(FInsertColumns.begin(), FInsertColumns.end(), column);
      // A key helps to group only if equal values have equal bytes and the insert supplies the
      // column. Under any other comparison an inserted row could match a kept result whose group
      // bytes differ, and the stale result would stay.
      if (lookup.Keys[i].Comparison != "=" || !FPass->ByteEqual->contains(column) ||
          inserted == FInsertColumns.end())
        continue;
      // Taken before the push below, so KindKey is a position in GroupKeys, not in the lookup's
      // keys.
      if (column == FPass->Rows.Column) in.KindKey = in.GroupKeys.size();
      in.GroupKeys.push_back(i);
      in.InsertColumns.push_back(static_cast<size_t>(inserted - FInsertColumns.begin()));
    }
  }
  return FPass->Lookups.emplace(&lookup, std::move(in)).first->second;
}

// Builds the same bytes that OwnInsert builds from an inserted row, with the values in the same
// order; that match is what lets an insert find the results to drop. An empty group means that the
// pass's inserts do not concern the result.
std::string TSessionReads::GroupOf(const TLookupKey& key) {
  // Outside a pass every write drops everything, so nothing needs a group.
  if (!FPass) return {};
  const TLookupInPass& in = InPass(*key.Template);
  if (!in.ReadsWritten) return {};
  std::string group = GroupHead(*key.Template);
  for (const size_t i : in.GroupKeys) AddGroupValue(group, key.Values[i]);
  return group;
}

// True means that the statement is the pass's insert and the results it could change have been
// dropped. Any departure from the expected text gives false, and the caller then drops everything,
// which costs rereading but leaves nothing stale.
bool TSessionReads::OwnInsert(const std::string& statement) {
  if (!FPass || !FPass->KindColumn || FInsertHead.empty() || !statement.starts_with(FInsertHead))
    return false;
  FInsertValues.resize(FInsertColumns.size());
  size_t at = FInsertHead.size();
  // After the head the text must be quoted literals parted by single commas, as in 'A','B').
  // ReadQuotedLiteral moves `at` past each one, so at the end it must stand on the closing
  // bracket, the last character.
  for (size_t i = 0; i < FInsertColumns.size(); ++i) {
    if (i != 0) {
      if (at >= statement.size() || statement[at] != ',') return false;
      ++at;
    }
    if (!ReadQuotedLiteral(statement, at, FInsertValues[i])) return false;
  }
  if (at + 1 != statement.size() || statement[at] != ')') return false;
  // A row of another kind than the pass announced is not its own, and an insert that reaches
  // further cannot be answered by dropping groups.
  if (FInsertValues[*FPass->KindColumn] != FPass->Rows.Value || Reaches()) return false;
  // Built at the pass's first own insert, then reused for the rest. InPass may add entries while
  // the list fills, so their addresses must hold.
  if (!FPass->Written) {
    FPass->Written.emplace();
    for (const TQueryTemplate* lookup : FLookups) {
      const TLookupInPass& in = InPass(*lookup);
      if (in.ReadsWritten) FPass->Written->emplace_back(lookup, &in);
    }
  }
  std::string group;
  // A new row can appear only in results whose grouped keys equal its own values, so one group per
  // lookup goes and the others stay.
  for (const auto& [lookup, in] : *FPass->Written) {
    group = GroupHead(*lookup);
    for (const size_t column : in->InsertColumns) AddGroupValue(group, FInsertValues[column]);
    FCache->DropGroup(group);
  }
  return true;
}

// Answers a declared lookup from memory when it can, and otherwise reads it and keeps the rows. A
// text that matches no lookup could do anything, so Foreign runs before it is opened, unless it is
// one of the pass's own statements.
std::unique_ptr<TDataSet> TSessionReads::Open(const std::string& statement) {
  std::string rewritten;
  if (!FCache || !FMatcher.Match(statement, FKey)) {
    if (FCache && !OwnStatement(statement)) Foreign();
    const std::string& adapted = AdaptDialect(statement, rewritten);
    if (FTrace) FTrace(adapted);
    return FDatabase.Open(adapted);
  }
  FKeyBytes.clear();
  AppendKeyBytes(FKey, FKeyBytes);
  if (std::unique_ptr<TDataSet> kept = FCache->Find(FKeyBytes, statement)) {
    ++FAnsweredFromMemory;
    Trace(statement, TkqDECoder::kFromMemoryMark);
    return kept;
  }
  const std::string& adapted = AdaptDialect(statement, rewritten);
  if (FTrace) FTrace(adapted);
  if (!Keeps(FKey)) return FDatabase.Open(adapted);
  std::string group = GroupOf(FKey);
  // A copy, because FKeyBytes is a shared buffer that the next lookup fills anew.
  const std::string key = FKeyBytes;
  return FCache->KeepLive(key, std::move(group), adapted, FDatabase.Open(adapted));
}

bool TSessionReads::Keeps(const TLookupKey& key) {
  if (!FPass) return true;
  // Every insert of the pass would drop it: no column of its keys tells the rows apart by bytes.
  const TLookupInPass& in = InPass(*key.Template);
  return !in.ReadsWritten || !in.GroupKeys.empty();
}

bool TSessionReads::ReadsAhead() const {
  return FCache && FDatabase.Dialect().ReadsAhead;
}

// Gives the types of the lookup's keys in key order, or null when they cannot all be told; Wanted
// then writes one statement per key.
const std::vector<std::string>* TSessionReads::KeyTypes(const TQueryTemplate& lookup) {
  const auto known = FTypes.find(&lookup);
  if (known != FTypes.end()) return known->second ? &*known->second : nullptr;
  // The entry exists, still empty, before anything can go wrong. An early return thus leaves a
  // remembered "unknown", and later calls give null without asking the database again.
  std::optional<std::vector<std::string>>& types = FTypes[&lookup];
  const TBackendDialect& dialect = FDatabase.Dialect();
  if (dialect.ColumnTypes == nullptr) return nullptr;
  const std::vector<std::string> tables = TablesOf(lookup.Table);
  ReadColumnTypes(tables);
  std::unordered_map<std::string, std::string> columns;
  for (const std::string& table : tables) {
    auto& of = FTableTypes[table];
    if (!of) {
      of.emplace();
      for (std::unique_ptr<TDataSet> found = FDatabase.Open(dialect.ColumnTypes(QuotedStr(table)));
           !found->Eof(); found->Next())
        (*of)[TField(*found, 0).AsString()] = TField(*found, 1).AsString();
    }
    // insert keeps what is already there: when two tables share a column name, the type from the
    // table listed first counts.
    columns.insert(of->begin(), of->end());
  }
  std::vector<std::string> casts;
  for (size_t i = 0; i < lookup.KeyCount; ++i) {
    const auto found = columns.find(LowerText(lookup.Keys[i].Column));
    if (found == columns.end()) return nullptr;
    casts.push_back(found->second);
  }
  types = std::move(casts);
  return &*types;
}

// Expects a dialect with ColumnTypes, which KeyTypes has checked. It fetches more than `wanted`,
// so later lookups find their tables known.
void TSessionReads::ReadColumnTypes(const std::vector<std::string>& wanted) {
  const auto known = [this](const std::string& table) {
    const auto found = FTableTypes.find(table);
    return found != FTableTypes.end() && found->second;
  };
  if (std::all_of(wanted.begin(), wanted.end(), known)) return;
  // Every table the declared lookups read, in one exchange where the backend reads ahead: a
  // pass asks for most of them, each a round trip of its own otherwise.
  std::vector<std::string> tables;
  std::vector<std::string> selects;
  for (const std::string& table : FReadTables) {
    if (known(table)) continue;
    tables.push_back(table);
    selects.push_back(FDatabase.Dialect().ColumnTypes(QuotedStr(table)));
  }
  std::vector<std::unique_ptr<TDataSet>> answers = FDatabase.ReadAhead(selects);
  // What came is kept; the rest is read one by one when it is needed.
  for (size_t i = 0; i < answers.size() && i < tables.size(); ++i) {
    if (!answers[i]) continue;
    auto& of = FTableTypes[tables[i]];
    // Marks the table as read even when no row follows, so that it is not asked for again.
    of.emplace();
    for (; !answers[i]->Eof(); answers[i]->Next())
      (*of)[TField(*answers[i], 0).AsString()] = TField(*answers[i], 1).AsString();
  }
}

bool TSessionReads::ReadsWrittenInTransaction(const TQueryTemplate& lookup) const {
  for (const std::string& table : TablesOf(lookup.Table)) {
    if (FWrittenInTransaction.contains(table)) return true;
  }
  return false;
}

// Reads sent apart do not see uncommitted writes, so they may go only when there are none that
// matter. Outside a pass that means no write since the last Drop, or a database that can list its
// uncommitted writes and lists none; a null list means it cannot tell.
bool TSessionReads::MaySendApart() {
  if (FPass) return !FPass->Foreign && !FForeignInTransaction && !Reaches();
  if (!FWroteSinceDrop) return true;
  const TDatabase::TUncommitted uncommitted = FDatabase.Uncommitted();
  return uncommitted.Writes != nullptr && uncommitted.Writes->empty();
}

// Turns the texts into the reads still worth making: declared lookups, neither kept nor on their
// way, without repeats, gathered by template. `apart` leaves out those that need to see the pass's
// own writes.
std::vector<TSessionReads::TRead> TSessionReads::Wanted(const std::vector<std::string>& statements,
                                                        bool apart) {
  std::vector<TRead> reads;
  std::unordered_map<const TQueryTemplate*, size_t> byTemplate;
  std::unordered_set<std::string> seen;
  for (const std::string& statement : statements) {
    if (!FMatcher.Match(statement, FKey)) continue;
    FKeyBytes.clear();
    AppendKeyBytes(FKey, FKeyBytes);
    if (FCache->Has(FKeyBytes) || FSentKeys.contains(FKeyBytes) || !Keeps(FKey) ||
        !seen.insert(FKeyBytes).second)
      continue;
    if (apart && FPass) {
      // Apart from the pass's transaction nothing it wrote is seen: only a lookup of rows it
      // cannot write goes, and none of a table written in the caller's transaction (a check's
      // copy of the ledger among them), whatever the pass's rows.
      if (FPass->InTransaction && ReadsWrittenInTransaction(*FKey.Template)) continue;
      const TLookupInPass& in = InPass(*FKey.Template);
      if (in.ReadsWritten) {
        // With the pass's rows marked B, a lookup of the written table for kind A may go, one for
        // "B " may not. Without a kind key, or in an open transaction, none of that table goes.
        if (FPass->InTransaction || !in.KindKey ||
            WithoutTrailingBlanks(FKey.Values[in.GroupKeys[*in.KindKey]]) ==
                WithoutTrailingBlanks(FPass->Rows.Value))
          continue;
      }
    }
    // For keys of templates T, U, T this gives two reads: T at 0 with two keys and U at 1 with
    // one. Reads keep the order in which their templates first came.
    auto [at, added] = byTemplate.try_emplace(FKey.Template, reads.size());
    if (added) reads.push_back({FKey.Template, {}, false, {}});
    reads[at->second].Keys.push_back(FKey);
  }
  const TBackendDialect& dialect = FDatabase.Dialect();
  for (TRead& read : reads) {
    if (FKeySets && read.Keys.size() >= kMinKeySet && !FKeySetFailed.contains(read.Template)) {
      std::vector<const TLookupKey*> keys;
      for (const TLookupKey& key : read.Keys) keys.push_back(&key);
      std::string statement;
      // A join of the dialect's own needs no column types, so they are not looked up. If neither
      // way yields a text, the loop below writes the keys one by one.
      if (dialect.KeySetJoin != nullptr) {
        statement = dialect.KeySetJoin(*read.Template, keys);
      } else if (const std::vector<std::string>* types = KeyTypes(*read.Template)) {
        statement = KeySetStatement(dialect, *read.Template, *types, keys);
      }
      if (!statement.empty()) {
        read.KeySet = true;
        read.Statements.push_back(std::move(statement));
        continue;
      }
    }
    // In key order, one statement per key, because Keep pairs answers with keys by position.
    for (const TLookupKey& key : read.Keys)
      read.Statements.push_back(StatementText(*read.Template, key.Values));
  }
  return reads;
}

// `next` is the running place in `answers` and must advance once per statement, answered or not,
// or the following reads would get rows of other lookups. A key set followed by three single keys
// takes answer 0, then 1 to 3.
void TSessionReads::Keep(const TRead& read, std::vector<std::unique_ptr<TDataSet>>& answers,
                         size_t& next) {
  const auto keep = [&](const TLookupKey& key, std::shared_ptr<const TKeptRows> rows) {
    FKeyBytes.clear();
    AppendKeyBytes(key, FKeyBytes);
    // The group is worked out on keeping, not on sending, so it fits the pass open now.
    FCache->Keep(FKeyBytes, std::move(rows), GroupOf(key));
  };
  if (read.KeySet) {
    std::unique_ptr<TDataSet> answer = next < answers.size() ? std::move(answers[next]) : nullptr;
    ++next;
    if (!answer) {
      // Read one by one from now on; these are opened in their turns.
      FKeySetFailed.insert(read.Template);
      return;
    }
    std::vector<std::shared_ptr<TKeptRows>> sets = SplitKeySets(*answer, read.Keys.size());
    // Without exactly one set per key the rows cannot be assigned, so none are kept and the
    // template is read key by key until the next Drop.
    if (sets.size() != read.Keys.size()) {
      FKeySetFailed.insert(read.Template);
      return;
    }
    for (size_t i = 0; i < sets.size(); ++i) keep(read.Keys[i], std::move(sets[i]));
    return;
  }
  for (const TLookupKey& key : read.Keys) {
    std::unique_ptr<TDataSet> answer = next < answers.size() ? std::move(answers[next]) : nullptr;
    ++next;
    if (answer) keep(key, KeptRowsOf(*answer));
  }
}

// Reads at once and waits for the answers, in the session's own view of the data, so uncommitted
// writes are no obstacle. Lookups left unanswered are simply read when they are opened.
void TSessionReads::ReadAhead(const std::vector<std::string>& statements) {
  // Where the pass's inserts reach further, each of them drops what this would read.
  if (!ReadsAhead() || (FPass && Reaches())) return;
  const std::vector<TRead> reads = Wanted(statements, false);
  std::vector<std::string> selects;
  for (const TRead& read : reads) {
    for (const std::string& select : read.Statements) {
      Trace(select, TkqDECoder::kReadAheadMark);
      selects.push_back(select);
    }
  }
  if (selects.empty()) return;
  std::vector<std::unique_ptr<TDataSet>> answers = FDatabase.ReadAhead(selects);
  size_t next = 0;
  for (const TRead& read : reads) Keep(read, answers, next);
}

void TSessionReads::SendAhead(const std::vector<std::string>& statements) {
  if (!ReadsAhead()) return;
  // The batch before is taken in first: FPending holds one at a time, and Wanted then skips what
  // that batch brought. It may also mark key sets as failed, which changes the statements built
  // below.
  CollectAhead();
  if (!MaySendApart()) return;
  std::vector<TRead> reads = Wanted(statements, true);
  std::vector<std::string> selects;
  for (const TRead& read : reads)
    selects.insert(selects.end(), read.Statements.begin(), read.Statements.end());
  if (selects.empty()) return;
  std::unique_ptr<TDatabase::TPendingAnswers> pending = FDatabase.SendAhead(selects);
  // Nothing sent (a transaction of the caller's own): ReadAhead reads them in their window.
  if (!pending || !pending->Sent()) return;
  // Traced after the sending is certain; otherwise a batch that ReadAhead reads later would show
  // up twice.
  for (const std::string& select : selects) Trace(select, TkqDECoder::kReadAheadMark);
  for (const TRead& read : reads) {
    for (const TLookupKey& key : read.Keys) {
      FKeyBytes.clear();
      AppendKeyBytes(key, FKeyBytes);
      // Until collection these keys count as wanted already, so they are not asked for again.
      FSentKeys.insert(FKeyBytes);
    }
  }
  FSent = std::move(reads);
  FPending = std::move(pending);
  // Compared on collection: sent at generation 4 and collected at 5, the answers are thrown away.
  FSentGeneration = FGeneration;
}

void TSessionReads::CollectAhead() {
  if (!FPending) return;
  // The state is moved out before Take, so a failure there leaves nothing pending and no key
  // marked as sent.
  const std::unique_ptr<TDatabase::TPendingAnswers> pending = std::move(FPending);
  const std::vector<TRead> sent = std::move(FSent);
  FSent.clear();
  FSentKeys.clear();
  // The answers are taken even when the test below discards them.
  std::vector<std::unique_ptr<TDataSet>> answers = pending->Take();
  // A statement since the sending may have changed what they read.
  if (!FCache || FSentGeneration != FGeneration) return;
  size_t next = 0;
  for (const TRead& read : sent) Keep(read, answers, next);
}
