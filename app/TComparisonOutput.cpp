// Printing a ledger comparison as text, csv or json.
#include "app/TComparisonOutput.h"

#include <nlohmann/json.hpp>

#include "app/TLedgerComparison.h"
#include "app/TextFormat.h"

namespace {

using json = nlohmann::ordered_json;
using TRow = TLedgerComparison::TRow;

// A value in double quotes, so that an empty one or one with blanks can be seen.
std::string Shown(const std::string& value) {
  // Quotes and backslashes inside get a backslash, so the closing quote is unmistakable: a"b is
  // shown as "a\"b".
  std::string shown = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') shown += '\\';
    shown += c;
  }
  return shown + '"';
}

// KCA001 is left out because PrintText lists the rows under a line that already names their kind.
// The lot is added only when the row has one.
std::string KeyText(const TRow& row) {
  std::string text = row[FKCA002] + ' ' + row[FKCA003];
  if (const std::string& lot = row[FKCA043]; !lot.empty()) text += " lot " + lot;
  return text;
}

// Shared by whole rows and row changes; print writes the complete line, its newline included.
template <class TItem, class TPrint>
void PrintSome(std::ostream& out, const std::vector<TItem>& items, int64_t limit, const char* what,
               TPrint print) {
  const size_t shown = std::min(items.size(), static_cast<size_t>(limit));
  for (size_t i = 0; i < shown; ++i) print(items[i]);
  if (shown < items.size()) {
    out << "  ... " << GroupDigits(static_cast<int64_t>(items.size() - shown)) << " more to "
        << what << " (--format csv or json lists all)\n";
  }
}

void PrintText(std::ostream& out, const TLedgerComparison& comparison,
               const TComparisonOutput& output) {
  size_t added = 0, removed = 0, changed = 0;
  int64_t unchanged = 0;
  for (const TLedgerComparison::TKind& kind : comparison.Kinds) {
    // Captions come from the recorded passes, so a kind may have none; its code then stands alone
    // before the colon.
    const auto caption = output.Captions.find(kind.Kind);
    out << kind.Kind << (caption == output.Captions.end() ? "" : ' ' + caption->second) << ": "
        << GroupDigits(kind.Unchanged) << " unchanged, "
        << GroupDigits(static_cast<int64_t>(kind.Added.size())) << " to add, "
        << GroupDigits(static_cast<int64_t>(kind.Removed.size())) << " to remove, "
        << GroupDigits(static_cast<int64_t>(kind.Changed.size())) << " to change\n";
    PrintSome(out, kind.Added, output.Limit, "add",
              [&](const TRow& row) { out << "  add     " << KeyText(row) << '\n'; });
    PrintSome(out, kind.Removed, output.Limit, "remove",
              [&](const TRow& row) { out << "  remove  " << KeyText(row) << '\n'; });
    PrintSome(out, kind.Changed, output.Limit, "change",
              [&](const TLedgerComparison::TRowChange& change) {
                out << "  change  " << KeyText(change.Old) << ':';
                // One line holds all the changed columns of a row, each as old -> new, where the
                // CSV output spends a line on each column.
                for (const auto& column : change.Columns) {
                  out << "  " << column.Column << ' ' << Shown(column.Old) << " -> "
                      << Shown(column.New);
                }
                out << '\n';
              });
    unchanged += kind.Unchanged;
    added += kind.Added.size();
    removed += kind.Removed.size();
    changed += kind.Changed.size();
  }
  if (comparison.Differs()) {
    out << "the ledger differs from what a re-post of " << output.From << " to " << output.To
        << " would write: " << GroupDigits(static_cast<int64_t>(added)) << " to add, "
        << GroupDigits(static_cast<int64_t>(removed)) << " to remove, "
        << GroupDigits(static_cast<int64_t>(changed)) << " to change\n";
  } else {
    out << "the ledger is what a re-post of " << output.From << " to " << output.To
        << " would write (" << GroupDigits(unchanged) << (unchanged == 1 ? " row" : " rows")
        << ")\n";
  }
}

std::string CsvField(const std::string& value) {
  // Quoted only when needed: plain text passes unchanged, a,b becomes "a,b" and a"b becomes
  // "a""b". Line breaks also force quotes, since they would otherwise end the record.
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (const char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
}

void PrintCsv(std::ostream& out, const TLedgerComparison& comparison) {
  out << "kind,change,KCA002,KCA003,KCA043,column,old,new\r\n";
  // Every record goes through here, so all have the eight fields of the header. The column name is
  // written unquoted, unlike the values from the rows.
  const auto line = [&](const TRow& row, const char* change, const std::string& column,
                        const std::string& old, const std::string& rebuilt) {
    out << CsvField(row[FKCA001]) << ',' << change << ',' << CsvField(row[FKCA002]) << ','
        << CsvField(row[FKCA003]) << ',' << CsvField(row[FKCA043]) << ',' << column << ','
        << CsvField(old) << ',' << CsvField(rebuilt) << "\r\n";
  };
  for (const TLedgerComparison::TKind& kind : comparison.Kinds) {
    // A row to add or remove has no single column to name, so its last three fields stay empty.
    for (const TRow& row : kind.Added) line(row, "add", {}, {}, {});
    for (const TRow& row : kind.Removed) line(row, "remove", {}, {}, {});
    for (const auto& change : kind.Changed) {
      for (const auto& column : change.Columns) {
        // A row with three changed columns gives three lines that repeat the same key, so counting
        // lines does not count changed rows.
        line(change.Old, "change", column.Column, column.Old, column.New);
      }
    }
  }
}

json RowObject(const TRow& row) {
  json object = json::object();
  // The json type here keeps insertion order, so the members come out in the order of
  // kLedgerColumns.
  for (const auto& [slot, column] : kLedgerColumns) object[std::string(column)] = row[slot];
  return object;
}

// A changed row is identified by its key columns alone; the values that differ are listed beside
// it.
json KeyObject(const TRow& row) {
  json object = json::object();
  for (const TLedgerSlot slot : TLedgerComparison::Key) {
    object[std::string(LedgerColumn(slot))] = row[slot];
  }
  return object;
}

void PrintJson(std::ostream& out, const TLedgerComparison& comparison,
               const TComparisonOutput& output) {
  json kinds = json::array();
  for (const TLedgerComparison::TKind& kind : comparison.Kinds) {
    // Created as arrays explicitly: a default json value is null, so a kind without differences
    // would print null in place of [].
    json added = json::array(), removed = json::array(), changed = json::array();
    for (const TRow& row : kind.Added) added.push_back(RowObject(row));
    for (const TRow& row : kind.Removed) removed.push_back(RowObject(row));
    for (const auto& change : kind.Changed) {
      json columns = json::array();
      for (const auto& column : change.Columns) {
        // A braced list of pairs that each start with a string becomes a JSON object, here with
        // column, old and new.
        columns.push_back({{"column", column.Column}, {"old", column.Old}, {"new", column.New}});
      }
      changed.push_back({{"key", KeyObject(change.Old)}, {"columns", std::move(columns)}});
    }
    const auto caption = output.Captions.find(kind.Kind);
    // The caption is null when no pass recorded one, so a reader can tell that from an empty
    // caption. The arrays are moved because they can hold many rows.
    kinds.push_back({{"kind", kind.Kind},
                     {"caption", caption == output.Captions.end() ? json() : json(caption->second)},
                     {"unchanged", kind.Unchanged},
                     {"added", std::move(added)},
                     {"removed", std::move(removed)},
                     {"changed", std::move(changed)}});
  }
  const json document{{"from", output.From},
                      {"to", output.To},
                      {"differs", comparison.Differs()},
                      {"kinds", std::move(kinds)}};
  // With the replace handler, bytes that are not valid UTF-8 come out as the replacement
  // character; the default handler would throw and lose the whole document. Text beyond ASCII is
  // written as it is, not escaped.
  out << document.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

}  // namespace

void PrintComparison(std::ostream& out, const TLedgerComparison& comparison,
                     const TComparisonOutput& output) {
  // A format other than csv or json falls through to text. The CSV printer takes no output
  // settings, so captions, range and limit do not affect it; JSON uses the captions and range but
  // not the limit.
  if (output.Format == "csv") {
    PrintCsv(out, comparison);
  } else if (output.Format == "json") {
    PrintJson(out, comparison, output);
  } else {
    PrintText(out, comparison, output);
  }
}
