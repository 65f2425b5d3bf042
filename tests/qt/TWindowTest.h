// The re-post window realised on the offscreen screen, on a small database, as the host runs it.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <string>

#include "app/gui/TQtFrontEnd.h"
#include "host/TRunGuard.h"
#include "platform/qt/TQtControlView.h"
#include "platform/qt/TQtForm.h"
#include "shell/TfrmVarnex.h"
#include "tests/qt/TModalAnswerer.h"
#include "tests/support/TTestDatabase.h"

class TWindowTest : public ::testing::Test {
 protected:
  TWindowTest();
  // With the database filled by `fill` instead of the small window fixture.
  explicit TWindowTest(const std::function<void(TTestDatabase&)>& fill);
  // The small window fixture on `backend`'s database.
  explicit TWindowTest(TBackend backend);

  // Launches the window through the host's launcher and runs `body` while it is on screen,
  // after start-up; the window is closed and freed afterwards.
  void RunWindow(const std::function<void(TfrmVarnex& form, TQtForm& realisation)>& body);
  // The same with each run under a run guard on the database, as `erphost gui` runs it.
  void RunGuardedWindow(TRunGuardOptions options,
                        const std::function<void(TfrmVarnex& form, TQtForm& realisation)>& body);

  // The widget of a part of a control's view: the first of the view's widgets of class W.
  template <class W>
  static W* PartOf(TQtForm& realisation, const TControl& control) {
    for (QWidget* widget : realisation.ViewOf(control)->Widgets()) {
      if (auto* part = qobject_cast<W*>(widget)) return part;
    }
    return nullptr;
  }

  TTestDatabase FDatabase;
  TQtFrontEnd FFrontEnd;
  TModalAnswerer FAnswerer;
};
