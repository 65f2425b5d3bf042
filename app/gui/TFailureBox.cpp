// The failure box: QMessageBox with its fixed size lifted and kept inside the screen.
#include "app/gui/TFailureBox.h"

#include <QEvent>
#include <QScreen>
#include <QTextEdit>
#include <algorithm>

// Lets QMessageBox handle the event first, then lifts the size limits it set and shrinks and
// shifts the box into the screen's available area. Both steps can raise further resize and move
// events, and FFitting keeps those from starting another pass.
bool TFailureBox::event(QEvent* event) {
  const bool result = QMessageBox::event(event);
  switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::Move:
      if (!FFitting) {
        FFitting = true;
        Unfix();
        FitOnScreen();
        FFitting = false;
      }
      break;
    default:
      break;
  }
  return result;
}

void TFailureBox::Unfix() {
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setSizeGripEnabled(true);
  if (auto* details = findChild<QTextEdit*>()) {
    details->setMinimumSize(120, 60);
    details->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    details->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A statement breaks between its words, never inside a column's name.
    details->setWordWrapMode(QTextOption::WordWrap);
    details->setLineWrapMode(QTextEdit::WidgetWidth);
  }
}

void TFailureBox::FitOnScreen() {
  const QScreen* where = screen();
  if (where == nullptr || !isVisible()) return;
  const QRect free = where->availableGeometry();
  const QSize frame = frameGeometry().size() - size();
  // resize() takes a size without the window frame, so the frame comes off first: 1000 free pixels
  // less a 30 pixel frame leave 970.
  const QSize fitted = size().boundedTo(free.size() - frame);
  if (fitted != size()) resize(fitted);
  const QRect outer = frameGeometry();
  // std::max keeps the upper bound from falling below the lower, which std::clamp forbids; a box
  // that is too wide starts at the left edge.
  const int x = std::clamp(outer.left(), free.left(),
                           std::max(free.left(), free.right() + 1 - outer.width()));
  const int y =
      std::clamp(outer.top(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height()));
  if (x != outer.left() || y != outer.top()) move(x, y);
}
