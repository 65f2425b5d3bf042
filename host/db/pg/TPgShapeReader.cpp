// Reading statement texts for the PostgreSQL connection, each skeleton once.
#include "host/db/pg/TPgShapeReader.h"

#include <algorithm>
#include <iterator>

#include "host/db/TLiftedStatement.h"
#include "host/db/TSqlScanner.h"
#include "host/db/TStatementAccess.h"
#include "platform/BlankText.h"
#include "platform/TextCase.h"

namespace {

bool OpensOrEndsTransaction(const std::string& word) {
  static const char* const kWords[] = {"begin",    "start", "commit",    "end",
                                       "rollback", "abort", "savepoint", "release"};
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [&](const char* known) { return word == known; });
}

// Where the row of values of "insert into T (a, b) values ($1, $2)" begins, when the text is
// that and nothing else: one table, named columns, every value a parameter. `table` is T.
size_t ValuesTupleOf(std::string_view text, std::string& table) {
  constexpr size_t kNone = std::string::npos;
  size_t at = 0;
  const auto blanks = [&] {
    while (at < text.size() && IsWhiteSpace(text[at])) ++at;
  };
  const auto name = [&]() -> std::string_view {
    blanks();
    const size_t start = at;
    while (at < text.size() && IsSqlNameCharacter(text[at])) ++at;
    return text.substr(start, at - start);
  };
  const auto mark = [&](char c) {
    blanks();
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  };
  if (!SameText(name(), "insert") || !SameText(name(), "into")) return kNone;
  table = LowerText(name());
  if (table.empty() || !mark('(')) return kNone;
  do {
    if (name().empty()) return kNone;
  } while (mark(','));
  if (!mark(')') || !SameText(name(), "values")) return kNone;
  blanks();
  const size_t tuple = at;
  if (!mark('(')) return kNone;
  do {
    blanks();
    if (at >= text.size() || text[at] != '$') return kNone;
    const size_t digits = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == digits) return kNone;
  } while (mark(','));
  if (!mark(')')) return kNone;
  blanks();
  return at == text.size() ? tuple : kNone;
}

}  // namespace

TPgShape TPgShapeReader::Read(std::string_view sql) {
  LiftLiterals(sql, FSkeleton, FLiteralViews);
  auto known = FReadings.find(FSkeleton);
  TReading read;
  if (known == FReadings.end()) {
    // One statement only: the pipeline (the extended protocol) takes no more.
    read.Single = IsOneSqlStatement(FSkeleton);
    const std::string word = SqlFirstWord(FSkeleton);
    read.Plain = !OpensOrEndsTransaction(word);
    read.Write = word == "insert" || word == "update" || word == "delete";
    // A utility statement (DDL) prepares without parameters, and its literals would then not
    // bind: only queries are prepared.
    read.Query = read.Write || word == "select" || word == "with" || word == "values";
    read.Marks = static_cast<size_t>(std::count(FSkeleton.begin(), FSkeleton.end(), '?'));
    read.Numbered.reserve(FSkeleton.size() + read.Marks * 2);
    size_t placeholders = 0;
    for (char c : FSkeleton) {
      if (c == '?') {
        read.Numbered += '$';
        read.Numbered += std::to_string(++placeholders);
      } else {
        read.Numbered += c;
      }
    }
    if (read.Write && read.Single) read.Tuple = ValuesTupleOf(read.Numbered, read.Table);
    if (read.Single && !read.Write && read.Plain) {
      TStatementAccess access = StatementAccess(sql);
      if (access.Kind == TStatementAccess::Read)
        read.Reads = std::make_shared<const std::vector<std::string>>(std::move(access.Names));
    }
    if (FReadings.size() < kMaxSkeletons) known = FReadings.emplace(FSkeleton, read).first;
  }
  const TReading& reading = known != FReadings.end() ? known->second : read;
  TPgShape shape;
  shape.Single = reading.Single;
  shape.Plain = reading.Plain;
  shape.Write = reading.Write;
  shape.Reads = reading.Reads;
  if (!shape.Single || !reading.Query || sql.find('$') != std::string_view::npos ||
      reading.Marks != FLiteralViews.size())
    return shape;
  shape.Numbered = reading.Numbered;
  shape.Tuple = reading.Tuple;
  shape.Table = reading.Table;
  shape.Literals.reserve(FLiteralViews.size());
  for (std::string_view literal : FLiteralViews) shape.Literals.push_back(Unquoted(literal));
  return shape;
}
