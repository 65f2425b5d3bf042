// Polls for the active modal window from inside its own event loop and answers it.
#include "tests/qt/TModalAnswerer.h"

#include <QApplication>
#include <QDialog>

// A 5 ms timer looks for the active modal widget and hands each new one the next queued answer, or
// closes it. A modal window runs its own event loop, so the timer still fires while the code under
// test waits in it.
TModalAnswerer::TModalAnswerer() {
  FTimer.setInterval(5);
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
  FTimer.start();
}

TModalAnswerer::~TModalAnswerer() {
  FTimer.stop();
}

void TModalAnswerer::Push(TAnswer answer) {
  FAnswers.push_back(std::move(answer));
}

void TModalAnswerer::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible() || modal == FLast.data()) return;
  // Set before the answer runs, because an answer may process events and let the timer enter Poll
  // again for the same window.
  FLast = modal;
  if (FAnswers.empty()) {
    FUnexpected.push_back(modal->metaObject()->className());
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
    return;
  }
  TAnswer answer = std::move(FAnswers.front());
  FAnswers.pop_front();
  ++FAnswered;
  answer(*modal);
}
