// Answers the modal windows that the code under test opens (message boxes, the calendar).
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class TModalAnswerer {
 public:
  // Gets the modal window; must close it (accept or reject).
  using TAnswer = std::function<void(QWidget& modal)>;

  TModalAnswerer();
  ~TModalAnswerer();
  TModalAnswerer(const TModalAnswerer&) = delete;
  TModalAnswerer& operator=(const TModalAnswerer&) = delete;

  // Answers for the next modal windows, in order.
  void Push(TAnswer answer);
  // Class names of the modal windows that no answer was queued for; they were closed.
  const std::vector<std::string>& Unexpected() const { return FUnexpected; }
  int Answered() const { return FAnswered; }

 private:
  void Poll();

  QTimer FTimer;
  std::deque<TAnswer> FAnswers;
  QPointer<QWidget> FLast;
  std::vector<std::string> FUnexpected;
  int FAnswered = 0;
};
