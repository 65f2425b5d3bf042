// A control's font as a form description gives it.
#pragma once

#include <string>

#include "platform/TColor.h"

struct TFont {
  std::string Name = "宋体";
  int Charset = 134;  // GB2312_CHARSET
  int Height = -12;   // negative: character height in pixels
  TColor Color = clWindowText;
  bool Bold = false;
  bool Italic = false;

  bool operator==(const TFont&) const = default;
};
