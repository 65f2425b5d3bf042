// A property value as a form description states it: text, number, flag, identifier, set, list or
// collection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TPropertyItem;

struct TPropertyValue {
  enum class TKind { String, Integer, Float, Boolean, Identifier, Set, StringList, Collection };

  TKind Kind = TKind::String;
  std::string Text;                                    // String, Identifier
  int64_t Integer = 0;                                 // Integer
  double Number = 0;                                   // Float (an Integer reads as Float too)
  bool Boolean = false;                                // Boolean
  std::vector<std::string> Items;                      // Set members, StringList lines
  std::vector<std::vector<TPropertyItem>> Collection;  // one vector of properties per item

  // Checked reads: each raises EPropertyError naming `property` when the kind does not fit.
  const std::string& AsString(const std::string& property) const;
  int64_t AsInteger(const std::string& property) const;
  double AsFloat(const std::string& property) const;
  bool AsBoolean(const std::string& property) const;
  const std::string& AsIdentifier(const std::string& property) const;
};

struct TPropertyItem {
  std::string Name;
  TPropertyValue Value;
};
