// The tick and cross pictures and the icons made from pictures of looks side by side.
#include "platform/qt/ButtonGlyphs.h"

#include <QPainter>
#include <QPixmap>
#include <functional>
#include <map>
#include <string>

namespace {

// Paints button pictures in code and turns them into icons. A name selects a drawing function,
// which paints the normal look on the olive ground, derives the disabled look from it and joins
// both into one strip. ButtonGlyphIcon cuts a strip apart again and clears its ground. Greying and
// cutting both find the ground by exact colour, so shapes must not use that colour themselves.
constexpr int kLook = 18;

// The 16-colour palette the pictures are drawn in.
const QColor kGreen(0, 128, 0), kLime(0, 255, 0), kMaroon(128, 0, 0), kRed(255, 0, 0),
    kGray(128, 128, 128), kWhite(255, 255, 255);

QImage BlankLook() {
  QImage image(kLook, kLook, QImage::Format_RGB32);
  image.fill(GlyphBackground());
  return image;
}

// The painter keeps its default of no antialiasing, so strokes leave no blended pixels that the
// exact test for the ground colour would miss.
void Stroke(QPainter& painter, const QColor& colour, int width, const QPolygon& line) {
  QPen pen(colour, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  painter.setPen(pen);
  painter.drawPolyline(line);
}

QImage Tick() {
  QImage look = BlankLook();
  QPainter painter(&look);
  const QPolygon line{QPoint(3, 9), QPoint(7, 13), QPoint(14, 4)};
  Stroke(painter, kGreen, 4, line);
  Stroke(painter, kLime, 1, line.translated(0, -1));
  // Painting on the image ends before it is read as the source of the disabled look and the strip.
  painter.end();
  return SideBySide(look, DisabledLook(look));
}

QImage Cross() {
  QImage look = BlankLook();
  QPainter painter(&look);
  const QPolygon down{QPoint(4, 4), QPoint(13, 13)};
  const QPolygon up{QPoint(13, 4), QPoint(4, 13)};
  Stroke(painter, kMaroon, 4, down);
  Stroke(painter, kMaroon, 4, up);
  Stroke(painter, kRed, 2, down);
  Stroke(painter, kRed, 2, up);
  painter.end();
  return SideBySide(look, DisabledLook(look));
}

// The transparent comparator std::less<> lets find take a string_view without building a
// std::string.
const std::map<std::string, std::function<QImage()>, std::less<>>& Glyphs() {
  static const std::map<std::string, std::function<QImage()>, std::less<>> glyphs{{"tick", Tick},
                                                                                  {"cross", Cross}};
  return glyphs;
}

}  // namespace

QColor GlyphBackground() {
  return QColor(128, 128, 0);
}

QImage DrawButtonGlyph(std::string_view name) {
  auto found = Glyphs().find(name);
  return found == Glyphs().end() ? QImage() : found->second();
}

QImage DisabledLook(const QImage& normal) {
  const QRgb ground = GlyphBackground().rgb();
  QImage disabled(normal.size(), QImage::Format_RGB32);
  disabled.fill(GlyphBackground());
  // Highlight one pixel down and right, then the shape in grey: the look of a sunk picture.
  for (int pass = 0; pass < 2; ++pass) {
    // The white pass runs first so that grey covers it where they overlap. A shape pixel at (4, 4)
    // turns (5, 5) white, and (5, 5) ends up grey if it belongs to the shape too; white stays only
    // along the lower right rim.
    const int shift = pass == 0 ? 1 : 0;
    const QRgb colour = pass == 0 ? kWhite.rgb() : kGray.rgb();
    for (int y = 0; y < normal.height(); ++y) {
      for (int x = 0; x < normal.width(); ++x) {
        if (normal.pixel(x, y) == ground) continue;
        const int tx = x + shift, ty = y + shift;
        // The shifted highlight of the last column or row would fall outside the image.
        if (tx < disabled.width() && ty < disabled.height()) disabled.setPixel(tx, ty, colour);
      }
    }
  }
  return disabled;
}

QImage SideBySide(const QImage& normal, const QImage& disabled) {
  QImage both(normal.width() + disabled.width(), normal.height(), QImage::Format_RGB32);
  QPainter painter(&both);
  painter.drawImage(0, 0, normal);
  painter.drawImage(normal.width(), 0, disabled);
  return both;
}

QIcon ButtonGlyphIcon(const QImage& glyphs, int looks) {
  QIcon icon;
  if (glyphs.isNull() || looks < 1) return icon;
  // The strip is split evenly: 36 pixels with 2 looks give 18 each, so `looks` has to match how
  // the strip was drawn.
  const int width = glyphs.width() / looks;
  const QRgb ground = GlyphBackground().rgb();
  auto look = [&](int index) {
    // RGB32 has no alpha channel, so the part is converted before its ground pixels can become
    // transparent.
    QImage part = glyphs.copy(index * width, 0, width, glyphs.height())
                      .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < part.height(); ++y) {
      for (int x = 0; x < part.width(); ++x) {
        if (part.pixel(x, y) == ground) part.setPixel(x, y, qRgba(0, 0, 0, 0));
      }
    }
    return QPixmap::fromImage(part);
  };
  icon.addPixmap(look(0), QIcon::Normal);
  if (looks >= 2) icon.addPixmap(look(1), QIcon::Disabled);
  return icon;
}
