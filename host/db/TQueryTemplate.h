// A lookup declared once: the fixed pieces of its text around its key literals, and what it
// reads. Both the statement a fill opens and the list read ahead of a line are built from it, and
// the session recognises its texts by the same pieces, so none of the three can drift.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TKeyColumn {
  std::string_view Column{};
  std::string_view Comparison{};  // "=" or "<="
};

struct TQueryTemplate {
  static constexpr size_t kMaxKeys = 4;
  // The from list as the text names it: one table, or the tables of a join ("JSKKAA,JSKKAB").
  std::string_view Table{};
  // Key i is compared with Keys[i].Column; its literal follows Pieces[i].
  std::array<TKeyColumn, kMaxKeys> Keys{};
  size_t KeyCount = 0;
  std::string_view Selected{};  // the select list as the text has it
  std::string_view Order{};     // the order-by terms, empty for none
  // text = Pieces[0] + QuotedStr(key 0) + Pieces[1] + ... + Pieces[KeyCount]
  std::array<std::string_view, kMaxKeys + 1> Pieces{};

  // Whether the pieces say what the declaration says: the select list and the table in the
  // first piece, no quote in any, each key's column and comparison just before its literal, the
  // order at the end.
  constexpr bool WellFormed() const {
    if (KeyCount > kMaxKeys) return false;
    for (size_t i = KeyCount + 1; i < Pieces.size(); ++i)
      if (!Pieces[i].empty()) return false;
    // A quote of its own would read as a key's.
    for (size_t i = 0; i < Pieces.size(); ++i)
      if (Pieces[i].find('\'') != std::string_view::npos) return false;
    if (!Pieces[0].starts_with("select ") || Pieces[0].find(Selected) != 7 ||
        Pieces[0].find(Table) == std::string_view::npos)
      return false;
    for (size_t i = 0; i < KeyCount; ++i) {
      const size_t length = Keys[i].Column.size() + Keys[i].Comparison.size();
      if (Pieces[i].size() < length ||
          Pieces[i].substr(Pieces[i].size() - length, Keys[i].Column.size()) != Keys[i].Column ||
          !Pieces[i].ends_with(Keys[i].Comparison))
        return false;
    }
    return Order.empty() || Pieces[KeyCount].ends_with(Order);
  }
};

// The text of `lookup` for `keys` (one per key column), each placed by QuotedStr.
std::string StatementText(const TQueryTemplate& lookup,
                          std::initializer_list<std::string_view> keys);
std::string StatementText(const TQueryTemplate& lookup, const std::vector<std::string>& keys);

// A text recognised as a declared lookup: which one, and its key values as their bytes.
struct TLookupKey {
  const TQueryTemplate* Template = nullptr;
  std::vector<std::string> Values;
  bool operator==(const TLookupKey&) const = default;
};

// Recognises texts of declared lookups by exact match of their fixed pieces around quoted
// literals, a doubled quote inside a literal being one quote; nothing of SQL is read beyond that,
// so a text that differs from every declaration by one byte is not recognised.
class TTemplateMatcher {
 public:
  // `lookup` must outlive the matcher (declarations are constants). Declaring one twice is
  // declaring it once.
  void Declare(const TQueryTemplate& lookup);
  // Whether `text` is a declared lookup's; its key goes to `key` then (its buffers reused).
  bool Match(std::string_view text, TLookupKey& key) const;
  size_t Declared() const { return FDeclared.size(); }

 private:
  // By the text up to the first quote (the whole text of a lookup without keys).
  std::unordered_map<std::string_view, std::vector<const TQueryTemplate*>> FByHead;
  std::vector<const TQueryTemplate*> FDeclared;
};

// The quoted literal that starts at `at`, unquoted into `value`; `at` then stands after it.
// False when no closed literal starts there.
bool ReadQuotedLiteral(std::string_view text, size_t& at, std::string& value);

// The key as one run of bytes, for hashing: the template's address, then each value behind its
// length.
void AppendKeyBytes(const TLookupKey& key, std::string& bytes);
