// The bevel view, drawn by a widget of its own.
#include "platform/qt/TQtBevelView.h"

#include <QPainter>

#include "platform/TBevel.h"
#include "platform/qt/BevelEdges.h"

namespace {

// A bevel: a sunk line or frame, drawn over its parent's background.
class TQtBevelWidget : public QWidget {
 public:
  using QWidget::QWidget;
  // Copied from the control by the view's Apply, which then requests a repaint.
  TBevelShape Shape = TBevelShape::bsBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect r = rect();
    switch (Shape) {
      case TBevelShape::bsBox:
        // Dark at top left and light at bottom right makes the box look sunk.
        DrawFrame(painter, r, kShadow, kHighlight);
        break;
      case TBevelShape::bsFrame:
        // Two outlines one pixel apart form a groove. In a 10 by 10 widget the highlight spans 1
        // to 9 and the shadow 0 to 8; the shadow comes second and wins where they cross.
        DrawFrame(painter, r.adjusted(1, 1, 0, 0), kHighlight, kHighlight);
        DrawFrame(painter, r.adjusted(0, 0, -1, -1), kShadow, kShadow);
        break;
      case TBevelShape::bsTopLine:
        Line(painter, r.left(), r.top(), r.right(), r.top(), 0, 1);
        break;
      case TBevelShape::bsBottomLine:
        // Starts one row up so that the highlight below it still fits: at height 10 the shadow is
        // row 8 and the highlight row 9. The right line does the same with columns.
        Line(painter, r.left(), r.bottom() - 1, r.right(), r.bottom() - 1, 0, 1);
        break;
      case TBevelShape::bsLeftLine:
        Line(painter, r.left(), r.top(), r.left(), r.bottom(), 1, 0);
        break;
      case TBevelShape::bsRightLine:
        Line(painter, r.right() - 1, r.top(), r.right() - 1, r.bottom(), 1, 0);
        break;
    }
  }

 private:
  // The shadow line and, beside it, the highlight.
  static void Line(QPainter& painter, int x1, int y1, int x2, int y2, int dx, int dy) {
    painter.setPen(kShadow);
    painter.drawLine(x1, y1, x2, y2);
    painter.setPen(kHighlight);
    painter.drawLine(x1 + dx, y1 + dy, x2 + dx, y2 + dy);
  }
};

class TQtBevelView : public TQtControlView {
 public:
  TQtBevelView(TQtViewHost& host, TBevel& bevel, QWidget* parent)
      : TQtControlView(host, bevel), FBevel(new TQtBevelWidget(parent)) {
    FBevel->setFocusPolicy(Qt::NoFocus);
    // Mouse events pass through to the widget beneath, as a bevel only decorates.
    FBevel->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QWidget* Widget() const override { return FBevel; }

 protected:
  // Keeps the base from filling the widget, so the parent's background shows between the lines.
  bool FillsBackground() const override { return false; }
  void Apply(unsigned changed) override {
    // The cast holds because the constructor accepts only a TBevel.
    FBevel->Shape = static_cast<const TBevel&>(Control()).Shape();
    FBevel->update();
    TQtControlView::Apply(changed);
  }

 private:
  TQtBevelWidget* FBevel;
};

}  // namespace

TQtViewFactory QtBevelViewFactory() {
  return QtViewFactory<TQtBevelView, TBevel>();
}
