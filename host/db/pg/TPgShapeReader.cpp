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
  // Names and blanks are read as the scanner reads them; a quoted name or a comment is no
  // part of this form.
  if (!IsPlainSqlText(text)) return kNone;
  size_t at = 0;
  const auto name = [&] {
    at = SkipSqlBlanks(text, at);
    return SqlNameAt(text, at);
  };
  const auto mark = [&](char c) {
    at = SkipSqlBlanks(text, at);
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  };
  const auto parameter = [&] {
    const std::string_view number = name();
    return number.size() > 1 && number[0] == '$' &&
           number.find_first_not_of("0123456789", 1) == std::string_view::npos;
  };
  if (!SameText(name(), "insert") || !SameText(name(), "into")) return kNone;
  table = LowerText(name());
  if (table.empty() || !mark('(')) return kNone;
  do {
    if (name().empty()) return kNone;
  } while (mark(','));
  if (!mark(')') || !SameText(name(), "values")) return kNone;
  const size_t tuple = at = SkipSqlBlanks(text, at);
  if (!mark('(')) return kNone;
  do {
    if (!parameter()) return kNone;
  } while (mark(','));
  if (!mark(')')) return kNone;
  return SkipSqlBlanks(text, at) == text.size() ? tuple : kNone;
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
