// Reads of property values shared by every control, the host's too: ranged integers, colours,
// enums, fonts. Names of properties and identifiers are compared ignoring case.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "platform/EPropertyError.h"
#include "platform/TColor.h"
#include "platform/TFont.h"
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

inline constexpr std::array<std::pair<const char*, int>, 5> kCharsetNames{{
    {"ANSI_CHARSET", 0},
    {"DEFAULT_CHARSET", 1},
    {"GB2312_CHARSET", 134},
    {"CHINESEBIG5_CHARSET", 136},
    {"OEM_CHARSET", 255},
}};

// One part of a font (`part` is what follows "Font.": Name, Height, Color, Charset, Style) into
// `font`; false, with the font unchanged, for a part that is none of them.
inline bool FontProperty(TFont& font, std::string_view part, const std::string& name,
                         const TPropertyValue& value) {
  if (SameText(part, "Name")) {
    font.Name = value.AsString(name);
  } else if (SameText(part, "Height")) {
    font.Height = IntProperty(name, value);
  } else if (SameText(part, "Color")) {
    font.Color = ColorProperty(name, value);
  } else if (SameText(part, "Charset")) {
    font.Charset = value.Kind == TPropertyValue::TKind::Integer
                       ? IntProperty(name, value)
                       : EnumProperty(name, value, kCharsetNames);
  } else if (SameText(part, "Style")) {
    if (value.Kind != TPropertyValue::TKind::Set)
      throw EPropertyError("property '" + name + "' needs a set such as [fsBold]");
    bool bold = false;
    bool italic = false;
    for (const std::string& member : value.Items) {
      if (SameText(member, "fsBold"))
        bold = true;
      else if (SameText(member, "fsItalic"))
        italic = true;
      else
        throw EPropertyError("property '" + name + "': unknown style '" + member + "'");
    }
    font.Bold = bold;
    font.Italic = italic;
  } else {
    return false;
  }
  return true;
}
