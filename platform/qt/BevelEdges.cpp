// Drawing the edges of bevel cuts.
#include "platform/qt/BevelEdges.h"

// Picks the light and dark edges of a bevel cut and outlines a rectangle in two colours, one for
// top and left, one for bottom and right.
std::pair<QColor, QColor> EdgeColours(bool raised) {
  return raised ? std::pair{kHighlight, kShadow} : std::pair{kShadow, kHighlight};
}

void DrawFrame(QPainter& painter, const QRect& r, const QColor& topLeft,
               const QColor& bottomRight) {
  painter.setPen(topLeft);
  painter.drawLine(r.left(), r.top(), r.right(), r.top());
  painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
  // Drawn last, so the top right and bottom left corner pixels take this colour.
  painter.setPen(bottomRight);
  painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
}
