// An application-wide event filter that swallows user input instead of leaving it queued.
#include "platform/qt/TUserInputBlock.h"

#include <QCoreApplication>
#include <QEvent>

// While an instance exists it filters events at the application object, ahead of the objects they
// are meant for. Events that IsUserInput recognises end here, and the others, such as paints and
// timers, go on to their targets.
TUserInputBlock::TUserInputBlock() {
  QCoreApplication::instance()->installEventFilter(this);
}

TUserInputBlock::~TUserInputBlock() {
  // The application may already be gone when the block ends; there is then no filter to remove.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->removeEventFilter(this);
  }
}

bool TUserInputBlock::IsUserInput(const QEvent& event) {
  switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    // Qt sends this event for QWidget::close() too, so a close asked for by code is refused as
    // well while the block lasts.
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

bool TUserInputBlock::eventFilter(QObject* watched, QEvent* event) {
  if (!IsUserInput(*event)) return QObject::eventFilter(watched, event);
  // Ignored, a close request leaves the window open; the user may ask again later.
  event->ignore();
  // True stops the delivery: the target never sees the event, and it is not kept for later.
  return true;
}
