// Building a declared lookup's text, and recognising one.
#include "host/db/TQueryTemplate.h"

#include <algorithm>

#include "host/QuotedStr.h"

namespace {

// Builds a lookup's text from its fixed pieces and quoted keys, and takes such a text apart again
// by the same pieces. Declare files each lookup under its first piece; Match finds the candidates
// by the text before the first quote, and Matches walks the remaining literals and pieces. Lookups
// are told apart by address, not by content.
template <class TKeys>
std::string Built(const TQueryTemplate& lookup, const TKeys& keys) {
  size_t length = 0;
  for (size_t i = 0; i <= lookup.KeyCount; ++i) length += lookup.Pieces[i].size();
  // The 4 spare bytes cover the enclosing quotes and two doubled ones; a key with more only makes
  // the string grow.
  for (const auto& key : keys) length += std::string_view(key).size() + 4;
  std::string text;
  text.reserve(length);
  size_t i = 0;
  for (const auto& key : keys) {
    if (i >= lookup.KeyCount) break;
    text += lookup.Pieces[i++];
    text += QuotedStr(key);
  }
  // Keys missing read as empty texts.
  for (; i < lookup.KeyCount; ++i) {
    text += lookup.Pieces[i];
    text += "''";
  }
  text += lookup.Pieces[lookup.KeyCount];
  return text;
}

}  // namespace

bool ReadQuotedLiteral(std::string_view text, size_t& at, std::string& value) {
  if (at >= text.size() || text[at] != '\'') return false;
  value.clear();
  for (size_t from = at + 1;;) {
    const size_t quote = text.find('\'', from);
    if (quote == std::string_view::npos) return false;
    value.append(text.data() + from, quote - from);
    // In 'a''b' the quote after a has another behind it, so one quote is kept and the search
    // resumes at b; the last quote stands alone and ends the value.
    if (quote + 1 < text.size() && text[quote + 1] == '\'') {
      value += '\'';
      from = quote + 2;
      continue;
    }
    at = quote + 1;
    return true;
  }
}

namespace {

bool Matches(const TQueryTemplate& lookup, std::string_view text, TLookupKey& key) {
  // The first piece is skipped unchecked, because Match found this lookup by that very text.
  size_t at = lookup.Pieces[0].size();
  key.Values.resize(lookup.KeyCount);
  for (size_t i = 0; i < lookup.KeyCount; ++i) {
    if (!ReadQuotedLiteral(text, at, key.Values[i])) return false;
    const std::string_view piece = lookup.Pieces[i + 1];
    // `at` is at most the text's size here, so substr cannot throw; a text that ends early gives a
    // shorter piece and fails the comparison.
    if (text.substr(at, piece.size()) != piece) return false;
    at += piece.size();
  }
  if (at != text.size()) return false;
  key.Template = &lookup;
  return true;
}

}  // namespace

std::string StatementText(const TQueryTemplate& lookup,
                          std::initializer_list<std::string_view> keys) {
  return Built(lookup, keys);
}

std::string StatementText(const TQueryTemplate& lookup, const std::vector<std::string>& keys) {
  return Built(lookup, keys);
}

void TTemplateMatcher::Declare(const TQueryTemplate& lookup) {
  if (std::find(FDeclared.begin(), FDeclared.end(), &lookup) != FDeclared.end()) return;
  FDeclared.push_back(&lookup);
  FByHead[lookup.Pieces[0]].push_back(&lookup);
}

bool TTemplateMatcher::Match(std::string_view text, TLookupKey& key) const {
  const std::string_view head = text.substr(0, text.find('\''));
  const auto found = FByHead.find(head);
  if (found == FByHead.end()) return false;
  for (const TQueryTemplate* lookup : found->second)
    if (Matches(*lookup, text, key)) return true;
  key.Template = nullptr;
  return false;
}

void AppendKeyBytes(const TLookupKey& key, std::string& bytes) {
  const auto address = reinterpret_cast<uintptr_t>(key.Template);
  bytes.append(reinterpret_cast<const char*>(&address), sizeof address);
  for (const std::string& value : key.Values) {
    // Without the lengths, the values "ab", "c" and "a", "bc" would give the same bytes.
    const auto size = static_cast<uint32_t>(value.size());
    bytes.append(reinterpret_cast<const char*>(&size), sizeof size);
    bytes += value;
  }
}
