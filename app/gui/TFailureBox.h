// A message box whose details (a failure's cause and statement) can be read whole: the box can
// be resized, lies inside the screen's free area at any scale, and breaks lines between words.
#pragma once

#include <QMessageBox>

class TFailureBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  // QMessageBox fixes its size whenever it lays itself out; each time the limits are lifted
  // again and the box is fitted to the screen.
  bool event(QEvent* event) override;

 private:
  void Unfix();
  void FitOnScreen();
  bool FFitting = false;
};
