// The keys are numbered in a derived table joined to the lookup's own from list, its own
// condition kept with each literal replaced by elt(set, literal of key 1, literal of key 2, ...):
// a literal, the comparison is made in the column's collation and type as the lookup's own
// statement makes it (a derived table's column would carry a collation of its own), so trailing
// blanks, case and numbers compare as there. Rows go to their key by its number.
#include "host/db/odbc/MariadbKeySetSelect.h"

#include "host/QuotedStr.h"

std::string MariadbKeySetSelect(const TQueryTemplate& lookup,
                                const std::vector<const TLookupKey*>& keys) {
  if (lookup.KeyCount == 0 || keys.empty()) return {};
  const std::string head =
      "select " + std::string(lookup.Selected) + " from " + std::string(lookup.Table) + " ";
  const std::string_view first = lookup.Pieces[0];
  if (!first.starts_with(head)) return {};
  std::string_view last = lookup.Pieces[lookup.KeyCount];
  if (!lookup.Order.empty()) {
    const std::string order = " order by " + std::string(lookup.Order);
    if (!last.ends_with(order)) return {};
    last.remove_suffix(order.size());
  }
  std::string select = "select k.varnex_set, " + std::string(lookup.Selected) +
                       ", row_number() over (partition by k.varnex_set";
  if (!lookup.Order.empty()) select += " order by " + std::string(lookup.Order);
  select += ") as varnex_row from (";
  for (size_t i = 0; i < keys.size(); ++i) {
    select += i == 0 ? "select " : " union all select ";
    select += std::to_string(i + 1);
    if (i == 0) select += " as varnex_set";
  }
  select += ") k, " + std::string(lookup.Table) + " ";
  select += first.substr(head.size());
  for (size_t key = 0; key < lookup.KeyCount; ++key) {
    if (key != 0) select += lookup.Pieces[key];
    select += "elt(k.varnex_set";
    for (const TLookupKey* of : keys) select += ", " + QuotedStr(of->Values.at(key));
    select += ")";
  }
  select += last;
  select += " order by k.varnex_set, varnex_row";
  return select;
}
