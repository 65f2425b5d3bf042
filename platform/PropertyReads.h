// Reads of property values shared by the platform's controls: ranged integers, colours, enums.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "platform/EPropertyError.h"
#include "platform/TColor.h"
#include "platform/TPropertyValue.h"
#include "platform/TextCase.h"

inline int IntProperty(const std::string& name, const TPropertyValue& value) {
  int64_t number = value.AsInteger(name);
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
    throw EPropertyError("property '" + name + "': " + std::to_string(number) + " is out of range");
  return static_cast<int>(number);
}

// A colour name (clNavy) or its number (14081996).
inline TColor ColorProperty(const std::string& name, const TPropertyValue& value) {
  if (value.Kind == TPropertyValue::TKind::Integer) {
    if (value.Integer < std::numeric_limits<int32_t>::min() ||
        value.Integer > std::numeric_limits<uint32_t>::max())
      throw EPropertyError("property '" + name + "': colour " + std::to_string(value.Integer) +
                           " is out of range");
    return static_cast<TColor>(static_cast<uint32_t>(value.Integer));
  }
  const std::string& ident = value.AsIdentifier(name);
  if (auto color = IdentToColor(ident)) return *color;
  throw EPropertyError("property '" + name + "': unknown colour '" + ident + "'");
}

// An identifier out of a fixed list of (name, value) pairs.
template <class TEnum, size_t N>
TEnum EnumProperty(const std::string& name, const TPropertyValue& value,
                   const std::array<std::pair<const char*, TEnum>, N>& names) {
  const std::string& ident = value.AsIdentifier(name);
  for (const auto& [text, member] : names)
    if (SameText(text, ident)) return member;
  throw EPropertyError("property '" + name + "': unknown value '" + ident + "'");
}
