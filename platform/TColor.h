// Colours: 0x00BBGGRR values, system colours with the top byte set, and their names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
// System colours: resolved to RGB by ColorToRGB.
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
constexpr TColor clWindow = static_cast<TColor>(0xFF000005);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
constexpr TColor clBtnText = static_cast<TColor>(0xFF000012);
constexpr TColor clGrayText = static_cast<TColor>(0xFF000011);
constexpr TColor clHighlight = static_cast<TColor>(0xFF00000D);

// "clGreen" -> clGreen; nullopt for an unknown name.
std::optional<TColor> IdentToColor(std::string_view name);
// The name of a named colour, else empty.
std::string ColorToIdent(TColor color);
// A system colour resolved to its 0x00BBGGRR value; other colours unchanged.
TColor ColorToRGB(TColor color);
