// The panel view, drawn by a widget of its own.
#include "platform/qt/TQtPanelView.h"

#include <QPainter>

#include "platform/TPanel.h"
#include "platform/qt/BevelEdges.h"
#include "platform/qt/QtConvert.h"

namespace {

// A panel: its colour, its two bevels and its caption in the middle.
class TQtPanelWidget : public QWidget {
 public:
  using QWidget::QWidget;
  TBevelCut Outer = TBevelCut::bvRaised, Inner = TBevelCut::bvNone;
  QString Caption;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QRect r = rect();
    // The outer bevel comes first, and each one drawn shrinks r by a pixel on every side, so the
    // inner bevel lies within it and the caption is centred in what remains. With both bevels a
    // 100 by 40 panel leaves 96 by 36; bvNone takes no room.
    for (TBevelCut cut : {Outer, Inner}) {
      if (cut == TBevelCut::bvNone) continue;
      // Any cut other than bvNone and bvRaised gets the edge colours of the false case.
      auto [topLeft, bottomRight] = EdgeColours(cut == TBevelCut::bvRaised);
      DrawFrame(painter, r, topLeft, bottomRight);
      r.adjust(1, 1, -1, -1);
    }
    if (!Caption.isEmpty()) {
      painter.setPen(palette().color(QPalette::WindowText));
      painter.drawText(r, Qt::AlignCenter, Caption);
    }
  }
};

class TQtPanelView : public TQtControlView {
 public:
  TQtPanelView(TQtViewHost& host, TPanel& panel, QWidget* parent)
      : TQtControlView(host, panel), FPanel(new TQtPanelWidget(parent)) {
    FPanel->setFocusPolicy(Qt::NoFocus);
  }
  QWidget* Widget() const override { return FPanel; }

 protected:
  void Apply(unsigned changed) override {
    const auto& panel = static_cast<const TPanel&>(Control());
    // Copied whatever the mask holds, so the next paint uses the control's current bevels.
    FPanel->Outer = panel.BevelOuter();
    FPanel->Inner = panel.BevelInner();
    if ((changed & Bit(TControlProperty::Caption)) != 0) {
      FPanel->Caption = ToQString(panel.Caption());
      // Caption is a plain field that Qt does not watch, so the repaint has to be asked for.
      FPanel->update();
    }
    TQtControlView::Apply(changed);
  }

 private:
  TQtPanelWidget* FPanel;
};

}  // namespace

TQtViewFactory QtPanelViewFactory() {
  return QtViewFactory<TQtPanelView, TPanel>();
}
