// Base of the control views: change tracking and the properties every widget shares.
#include "platform/qt/TQtControlView.h"

#include <QPalette>

#include "platform/qt/QtConvert.h"

// Keeps a widget in step with its control by observing it. A change notice sets a bit in FChanged
// and marks the view dirty at the host; a later Sync hands the gathered bits to Apply, so several
// changes between two syncs cost one update. All bits are set at the start, which makes the first
// Sync write the full state.
TQtControlView::TQtControlView(TQtViewHost& host, TControl& control)
    : FHost(&host), FControl(&control) {
  FControl->SetObserver(this);
}

TQtControlView::~TQtControlView() {
  // The control is null after Detach, and an observer that has since replaced this view must stay
  // registered.
  if (FControl != nullptr && FControl->Observer() == this) FControl->SetObserver(nullptr);
}

unsigned TQtControlView::Bits(std::initializer_list<TControlProperty> properties) {
  unsigned bits = 0;
  for (TControlProperty property : properties) bits |= Bit(property);
  return bits;
}

QRegion TQtControlView::PaintRegion() const {
  QRegion region;
  QWidget* window = FHost->Window();
  for (QWidget* widget : Widgets()) {
    if (widget == nullptr || !widget->isVisible()) continue;
    // The window's own rectangle already covers its other widgets, so the search can stop.
    if (widget == window) return QRegion(window->rect());
    region += QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
  }
  return region;
}

void TQtControlView::Sync() {
  const unsigned changed = FChanged;
  // Cleared before Apply runs, so a change raised during Apply sets a fresh bit and is kept for
  // the next Sync.
  FChanged = 0;
  if (changed != 0) Apply(changed);
}

void TQtControlView::ControlChanged(TControl& /*control*/, TControlProperty property) {
  if (FHost->Destroying()) return;
  // A person's edit already shows in the widget; writing it back would move the cursor.
  if (Echoing() && (property == TControlProperty::Caption || property == TControlProperty::Value)) {
    return;
  }
  FChanged |= Bit(property);
  FHost->MarkDirty(*this);
}

void TQtControlView::RepaintControl(TControl& /*control*/) {
  // Leaves FChanged alone: a repaint request asks for drawing, not for properties to be written
  // again.
  FHost->RequestPaint(*this);
}

void TQtControlView::Apply(unsigned changed) {
  QWidget* widget = Widget();
  TControl& control = *FControl;
  if ((changed & Bit(TControlProperty::Bounds)) != 0) {
    widget->setGeometry(control.Left(), control.Top(), control.Width(), control.Height());
  }
  if ((changed & Bit(TControlProperty::Enabled)) != 0) widget->setEnabled(control.Enabled());
  if ((changed & Bit(TControlProperty::Visible)) != 0) widget->setVisible(control.Visible());
  if ((changed & Bits({TControlProperty::Color, TControlProperty::Other})) != 0) {
    // Starts from the widget's current palette, so roles not set below keep their colours.
    QPalette palette = widget->palette();
    const QColor text = ToQColor(control.Font().Color);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Text, text);
    if (FillsBackground()) {
      palette.setColor(QPalette::Window, ToQColor(control.Color()));
      palette.setColor(QPalette::Button, ToQColor(control.Color()));
    }
    widget->setPalette(palette);
    widget->setAutoFillBackground(FillsBackground());
  }
  if ((changed & Bit(TControlProperty::Other)) != 0) widget->setFont(ToQFont(control.Font()));
}
