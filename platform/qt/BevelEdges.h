// The edges of bevel cuts, shared by the panel and the bevel views.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>
#include <utility>

inline const QColor kShadow(128, 128, 128), kHighlight(255, 255, 255);

// Top-left and bottom-right edge colours of a bevel cut.
std::pair<QColor, QColor> EdgeColours(bool raised);

void DrawFrame(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight);
