// Colour, font and text conversions for the Qt realisation.
#include "platform/qt/QtConvert.h"

#include <QStringList>

QColor ToQColor(TColor color) {
  const auto rgb = static_cast<uint32_t>(ColorToRGB(color));
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>((rgb >> 16) & 0xFF));
}

QFont ToQFont(const TFont& font) {
  InstallFontSubstitutes();
  QFont result(ToQString(font.Name));
  // A negative height is the character height in pixels; a positive one includes the leading,
  // which our faces have little of, so both map to a pixel size.
  const int pixels = font.Height < 0 ? -font.Height : font.Height;
  if (pixels > 0) result.setPixelSize(pixels);
  result.setBold(font.Bold);
  result.setItalic(font.Italic);
  result.setStyleStrategy(QFont::PreferAntialias);
  return result;
}

void InstallFontSubstitutes() {
  static const bool installed = [] {
    const QStringList cjk{"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Droid Sans Fallback"};
    for (const char* face : {"宋体", "SimSun", "新宋体", "NSimSun"}) {
      QFont::insertSubstitutions(QString::fromUtf8(face), cjk);
    }
    return true;
  }();
  (void)installed;
}
