// Colour names and the RGB values of the system colours.
#include "platform/TColor.h"

#include <array>
#include <utility>

#include "platform/TextCase.h"

namespace {

struct TColorName {
  TColor Color;
  const char* Name;
};

constexpr std::array<TColorName, 22> kColorNames{{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clWindowText, "clWindowText"},
    {clWindow, "clWindow"},
    {clBtnFace, "clBtnFace"},
    {clBtnText, "clBtnText"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
}};

// A light desktop theme; what a realisation without a theme of its own shows.
constexpr std::array<std::pair<TColor, TColor>, 6> kSystemColors{{
    {clWindowText, 0x000000},
    {clWindow, 0xFFFFFF},
    {clBtnFace, 0xF0F0F0},
    {clBtnText, 0x000000},
    {clGrayText, 0x6D6D6D},
    {clHighlight, 0xD77800},
}};

}  // namespace

std::optional<TColor> IdentToColor(std::string_view name) {
  for (const auto& entry : kColorNames)
    if (SameText(entry.Name, name)) return entry.Color;
  return std::nullopt;
}

std::string ColorToIdent(TColor color) {
  for (const auto& entry : kColorNames)
    if (entry.Color == color) return entry.Name;
  return {};
}

TColor ColorToRGB(TColor color) {
  if ((static_cast<uint32_t>(color) & 0xFF000000u) == 0) return color;
  for (const auto& [system, rgb] : kSystemColors)
    if (system == color) return rgb;
  // An unknown system colour or other flag bits: keep the colour part.
  return static_cast<TColor>(static_cast<uint32_t>(color) & 0x00FFFFFFu);
}
