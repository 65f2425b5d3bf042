// Printing a ledger comparison as text, csv or json.
#include "app/check/TComparisonOutput.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/check/LedgerColumnLabels.h"
#include "app/check/TLedgerComparison.h"
#include "app/terminal/DisplayWidth.h"
#include "app/terminal/TextFormat.h"

namespace {

using json = nlohmann::ordered_json;
using TRow = TLedgerComparison::TRow;

// A value in double quotes, so that an empty one or one with blanks can be seen.
std::string Shown(const std::string& value) {
  std::string shown = "\"";
  for (const char c : value) {
    // Escaped so that the closing quote stays clear: a"b is shown as "a\"b".
    if (c == '"' || c == '\\') shown += '\\';
    shown += c;
  }
  return shown + '"';
}

using TKey = TLedgerComparison::TKey;

TKey KeyOf(const TRow& row) {
  // Kind, number, line and lot, in this order: KeyText and PrintCsv pick the parts by index, and
  // KeyObject names them by TLedgerComparison::Key.
  return {row[FKCA001], row[FKCA002], row[FKCA003], row[FKCA043]};
}

// The lot a sale without lot rows is written with.
constexpr std::string_view kNoLot = "********************";

// Number, line and lot; the kind heads its section.
std::string KeyText(const TKey& key) {
  std::string text = key[1] + " line " + key[2];
  // An empty lot and the asterisk filler read the same in text; csv and json keep the stored
  // value.
  if (key[3].empty() || key[3] == kNoLot) return text + " no lot";
  return text + " lot " + key[3];
}

// "KCA019 unit cost", or the bare code of a column without a label.
std::string ColumnName(const std::string& column) {
  const std::string_view label = LedgerColumnLabel(column);
  return label.empty() ? column : column + ' ' + std::string(label);
}

// One changed row: on one line while it fits in `width`, else a line per column, names
// aligned, and a line per value for a column that does not fit even so.
void PrintChange(std::ostream& out, const TLedgerComparison::TRowChange& change, size_t width) {
  const std::string head = "  change  " + KeyText(change.Key) + ':';
  // Built in full first, because only the finished line shows whether it fits.
  std::string line = head;
  for (const auto& column : change.Columns) {
    line += "  " + ColumnName(column.Column) + ' ' + Shown(column.Old) + " -> " + Shown(column.New);
  }
  if (DisplayWidth(line) <= width) {
    out << line << '\n';
    return;
  }
  out << head << '\n';
  size_t nameWidth = 0;
  for (const auto& column : change.Columns) {
    // The widest name sets where the values start, over this row's columns only.
    nameWidth = std::max(nameWidth, DisplayWidth(ColumnName(column.Column)));
  }
  for (const auto& column : change.Columns) {
    const std::string name = ColumnName(column.Column);
    const std::string values = Shown(column.Old) + " -> " + Shown(column.New);
    // Padded by display width, since a character's bytes and its terminal columns can differ. The
    // subtraction cannot go below zero, as nameWidth is the largest of these widths.
    const std::string padded = name + std::string(nameWidth - DisplayWidth(name), ' ');
    // 4 is the indent and 2 the gap: names padded to 20 and values of 30 need 56 columns. Each
    // column decides for itself, so one long value does not break up the others.
    if (4 + DisplayWidth(padded) + 2 + DisplayWidth(values) <= width) {
      out << "    " << padded << "  " << values << '\n';
    } else {
      out << "    " << name << "\n      " << Shown(column.Old) << "\n      -> " << Shown(column.New)
          << '\n';
    }
  }
}

// `count` is the true number of differences, while `items` may hold only the first ones kept. With
// a count of 1,200, a limit of 10 and at least 10 items kept, it prints 10 and then "... 1,190
// more".
template <class TItem, class TPrint>
void PrintSome(std::ostream& out, const std::vector<TItem>& items, int64_t count, int64_t limit,
               const char* what, TPrint print) {
  const size_t shown = std::min(items.size(), static_cast<size_t>(limit));
  for (size_t i = 0; i < shown; ++i) print(items[i]);
  // With no rows asked for, the counts say it all.
  if (limit > 0 && static_cast<int64_t>(shown) < count) {
    out << "  ... " << GroupDigits(count - static_cast<int64_t>(shown)) << " more to " << what
        << " (--format csv or json lists all)\n";
  }
}

void PrintText(std::ostream& out, const TLedgerComparison& comparison,
               const TComparisonOutput& output) {
  // Summed over the kinds for the closing verdict.
  int64_t added = 0, removed = 0, changed = 0, unchanged = 0;
  for (const TLedgerComparison::TKind& kind : comparison.Kinds) {
    const auto caption = output.Captions.find(kind.Kind);
    // A kind no pass has captioned is headed by its bare code.
    out << kind.Kind << (caption == output.Captions.end() ? "" : ' ' + caption->second) << ": "
        << GroupDigits(kind.Unchanged) << " unchanged, " << GroupDigits(kind.AddedCount)
        << " to add, " << GroupDigits(kind.RemovedCount) << " to remove, "
        << GroupDigits(kind.ChangedCount) << " to change\n";
    PrintSome(out, kind.Added, kind.AddedCount, output.Limit, "add",
              [&](const TRow& row) { out << "  add     " << KeyText(KeyOf(row)) << '\n'; });
    PrintSome(out, kind.Removed, kind.RemovedCount, output.Limit, "remove",
              [&](const TRow& row) { out << "  remove  " << KeyText(KeyOf(row)) << '\n'; });
    PrintSome(out, kind.Changed, kind.ChangedCount, output.Limit, "change",
              [&](const TLedgerComparison::TRowChange& change) {
                // Raised to at least 1 before the cast, because a negative width would turn into a
                // huge size_t and every line would seem to fit.
                PrintChange(out, change, static_cast<size_t>(std::max(output.Width, 1)));
              });
    unchanged += kind.Unchanged;
    added += kind.AddedCount;
    removed += kind.RemovedCount;
    changed += kind.ChangedCount;
  }
  if (comparison.Differs()) {
    const std::string verdict = "the ledger differs from what a re-post of " + output.From +
                                " to " + output.To + " would write:";
    const std::string counts = GroupDigits(added) + " to add, " + GroupDigits(removed) +
                               " to remove, " + GroupDigits(changed) + " to change";
    // The 1 is the space between the two parts; when they do not fit, the counts go on an indented
    // line of their own.
    const bool fits =
        DisplayWidth(verdict) + 1 + DisplayWidth(counts) <= static_cast<size_t>(output.Width);
    out << verdict << (fits ? " " : "\n  ") << counts << '\n';
  } else {
    out << "the ledger is what a re-post of " << output.From << " to " << output.To
        << " would write (" << GroupDigits(unchanged) << (unchanged == 1 ? " row" : " rows")
        << ")\n";
  }
}

std::string CsvField(const std::string& value) {
  // Only a comma, a quote or a line break makes quoting necessary; other values go out as they
  // are.
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  // Inside a quoted field a quote is doubled: a"b becomes "a""b".
  for (const char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
}

// Applies no limit of its own, so the lists are complete only if the comparison kept every row;
// CheckRange sets Keep for text alone.
void PrintCsv(std::ostream& out, const TLedgerComparison& comparison) {
  out << "kind,change,KCA002,KCA003,KCA043,column,old,new\r\n";
  // The fields must stay in the order of the header line above. The first is the key's kind,
  // KCA001.
  const auto line = [&](const TKey& key, const char* change, const std::string& column,
                        const std::string& old, const std::string& rebuilt) {
    out << CsvField(key[0]) << ',' << change << ',' << CsvField(key[1]) << ',' << CsvField(key[2])
        << ',' << CsvField(key[3]) << ',' << column << ',' << CsvField(old) << ','
        << CsvField(rebuilt) << "\r\n";
  };
  for (const TLedgerComparison::TKind& kind : comparison.Kinds) {
    // An added or removed row is one line with its key and empty column, old and new fields.
    for (const TRow& row : kind.Added) line(KeyOf(row), "add", {}, {}, {});
    for (const TRow& row : kind.Removed) line(KeyOf(row), "remove", {}, {}, {});
    for (const auto& change : kind.Changed) {
      // One line per changed column: a row with three changes gives three lines that repeat the
      // same key.
      for (const auto& column : change.Columns) {
        line(change.Key, "change", column.Column, column.Old, column.New);
      }
    }
  }
}

json RowObject(const TRow& row) {
  json object = json::object();
  // Walks kLedgerColumns, so each value is stored under its column code, in that table's order.
  for (const auto& [slot, column] : kLedgerColumns) object[std::string(column)] = row[slot];
  return object;
}

json KeyObject(const TKey& key) {
  json object = json::object();
  for (size_t i = 0; i < key.size(); ++i) {
    // Key[i] is the slot whose value stands at key[i]; changing the order in one place and not the
    // other would put values under wrong names.
    object[std::string(LedgerColumn(TLedgerComparison::Key[i]))] = key[i];
  }
  return object;
}

void PrintJson(std::ostream& out, const TLedgerComparison& comparison,
               const TComparisonOutput& output) {
  json kinds = json::array();
  for (const TLedgerComparison::TKind& kind : comparison.Kinds) {
    json added = json::array(), removed = json::array(), changed = json::array();
    for (const TRow& row : kind.Added) added.push_back(RowObject(row));
    for (const TRow& row : kind.Removed) removed.push_back(RowObject(row));
    for (const auto& change : kind.Changed) {
      json columns = json::array();
      for (const auto& column : change.Columns) {
        const std::string_view label = LedgerColumnLabel(column.Column);
        // A column without a label gets null here, where the text form prints the bare code.
        columns.push_back({{"column", column.Column},
                           {"label", label.empty() ? json() : json(std::string(label))},
                           {"old", column.Old},
                           {"new", column.New}});
      }
      changed.push_back({{"key", KeyObject(change.Key)}, {"columns", std::move(columns)}});
    }
    const auto caption = output.Captions.find(kind.Kind);
    // As in csv, every row that was kept is listed, whatever output.Limit says.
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
  // Bytes that are not valid UTF-8 are replaced; with the default handler dump would throw and
  // nothing would be printed.
  out << document.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

}  // namespace

void PrintComparison(std::ostream& out, const TLedgerComparison& comparison,
                     const TComparisonOutput& output) {
  // Any format other than csv and json, an unknown one included, is printed as text.
  if (output.Format == "csv") {
    PrintCsv(out, comparison);
  } else if (output.Format == "json") {
    PrintJson(out, comparison, output);
  } else {
    PrintText(out, comparison, output);
  }
}
