// Key-set statements and their rows.
#include "host/db/TKeySetRead.h"

#include <charconv>

#include "host/QuotedStr.h"

// Builds one statement that runs a lookup for many keys at once, and sorts its rows back by key.
// KeySetStatement turns the keys into one text array per key column and puts casts of k.key0,
// k.key1 and so on between the lookup's pieces. SplitKeySets then uses the set number in each
// row's first column to give every key its own rows, in the order of the keys.
std::string TextArrayLiteral(const std::vector<const std::string*>& values) {
  std::string array = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i != 0) array += ',';
    array += '"';
    for (const char c : *values[i]) {
      // Inside a quoted element only the quote and the backslash need escaping: a"b becomes
      // "a\"b", while commas and braces stand as they are.
      if (c == '"' || c == '\\') array += '\\';
      array += c;
    }
    array += '"';
  }
  array += '}';
  return QuotedStr(array);
}

std::string KeySetStatement(const TBackendDialect& dialect, const TQueryTemplate& lookup,
                            const std::vector<std::string>& types,
                            const std::vector<const TLookupKey*>& keys) {
  if (dialect.KeySetSelect == nullptr || types.size() != lookup.KeyCount || keys.empty()) return {};
  std::string lateral;
  std::vector<std::string> arrays;
  for (size_t i = 0; i < lookup.KeyCount; ++i) {
    lateral += lookup.Pieces[i];
    lateral += "k.key" + std::to_string(i) + "::" + types[i];
    std::vector<const std::string*> values;
    values.reserve(keys.size());
    for (const TLookupKey* key : keys) values.push_back(&key->Values.at(i));
    arrays.push_back(TextArrayLiteral(values));
  }
  // The pieces surround the keys, so there is one more of them than KeyCount.
  lateral += lookup.Pieces[lookup.KeyCount];
  return dialect.KeySetSelect(arrays, lateral);
}

std::vector<std::shared_ptr<TKeptRows>> SplitKeySets(TDataSet& result, size_t keys) {
  const int fields = result.FieldCount();
  if (fields < 2) return {};
  std::vector<std::string> names;
  size_t namesBytes = 0;
  // The first column (set number) and the last (row number) are left out: of 5 fields, 1 to 3 are
  // kept.
  for (int i = 1; i + 1 < fields; ++i) {
    names.push_back(result.FieldName(i));
    namesBytes += TKeptRows::kCellOverhead + names.back().size();
  }
  // Each key gets a set even if no row comes for it, so a lookup that found nothing is an empty
  // answer, not null.
  std::vector<std::shared_ptr<TKeptRows>> sets(keys);
  for (auto& set : sets) {
    set = std::make_shared<TKeptRows>();
    set->Names = names;
    set->Bytes = namesBytes;
  }
  for (; !result.Eof(); result.Next()) {
    const std::string number = TField(result, 0).AsString();
    size_t set = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), set);
    // One bad number discards the whole result; ruling out 0 also keeps `set - 1` from wrapping
    // round.
    if (error != std::errc() || end != number.data() + number.size() || set == 0 || set > keys)
      return {};
    TKeptRows& rows = *sets[set - 1];
    for (int i = 1; i + 1 < fields; ++i) {
      const TField field(result, i);
      const bool null = field.IsNull();
      rows.Cells.push_back(null ? std::string() : field.AsString());
      rows.Nulls.push_back(null);
      rows.Bytes += TKeptRows::kCellOverhead + rows.Cells.back().size();
    }
  }
  return sets;
}
