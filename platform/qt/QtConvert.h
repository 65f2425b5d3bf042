// Conversions from the framework's colours, fonts and texts to Qt's.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <string>

#include "platform/TColor.h"
#include "platform/TFont.h"

QColor ToQColor(TColor color);
// The face a form names, at its pixel height; CJK faces fall back to an installed CJK font.
QFont ToQFont(const TFont& font);
inline QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQString(const QString& text) {
  return text.toUtf8().toStdString();
}
// Maps the faces that forms name but Linux lacks ("宋体") to installed ones; idempotent.
void InstallFontSubstitutes();
