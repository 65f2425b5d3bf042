// Drops what the user does (keys, mouse, close requests) for as long as it exists.
#pragma once

#include <QObject>

class TUserInputBlock : public QObject {
 public:
  // Filters every object of the application; needs a QApplication.
  TUserInputBlock();
  ~TUserInputBlock() override;
  TUserInputBlock(const TUserInputBlock&) = delete;
  TUserInputBlock& operator=(const TUserInputBlock&) = delete;

  // Whether `event` is the user's doing, which a block drops.
  static bool IsUserInput(const QEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
