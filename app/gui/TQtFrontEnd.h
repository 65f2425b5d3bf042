// The front end on screen: windows realised as Qt widgets, message boxes, the calendar.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "host/TFrontEnd.h"

class TQtForm;

class TQtFrontEnd : public TFrontEnd {
 public:
  // Replaces how RunWindow runs a shown window (tests, benchmarks); the default runs the event
  // loop until the window is closed.
  using TWindowAction = std::function<int32_t(TfrmRadical& form, TQtForm& realisation)>;

  // Needs a QApplication.
  TQtFrontEnd();

  // Instead of running the window, write its client area to this picture file and close it.
  void SetScreenshot(std::string path) { FScreenshot = std::move(path); }
  // The picture format a screenshot file's name asks for ("PNG", "JPEG"); raises
  // std::invalid_argument for any other name.
  static std::string ScreenshotFormat(const std::string& path);
  void SetWindowAction(TWindowAction action) { FWindowAction = std::move(action); }

  void FormCreated(TfrmRadical& form) override;
  int32_t RunWindow(TfrmRadical& form) override;
  // A modal message box over the window.
  void ShowMessage(const std::string& id, const std::string& text) override;
  // "UWCALENDAR": a calendar on the given date (yyyymmdd; today when empty or not a date);
  // the chosen date as yyyymmdd, the given text when cancelled. Other partners choose nothing.
  std::string OpenPartner(const std::string& partnerId,
                          const std::vector<std::string>& args) override;
  // Runs the event loop for `step` with the person's input dropped, but for Esc and a click or
  // key on `stopButton`, which end it and return false.
  TWaitAnswer WaitForLedger(std::chrono::milliseconds step, const TControl* stopButton) override;

 private:
  std::string FScreenshot;
  TWindowAction FWindowAction;
  QPointer<QWidget> FWindow;     // of the window last realised; clears itself when it goes
  TfrmRadical* FForm = nullptr;  // that window's form, alive while FWindow is
};
