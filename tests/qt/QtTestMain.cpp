// GoogleTest entry for the window tests: one QApplication, offscreen unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/QuietPlatformNotes.h"

int main(int argc, char** argv) {
  QuietPlatformNotes();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The X server's tests are skipped as a whole where there is no X server.
  constexpr int kSkipped = 77;
  if (qgetenv("QT_QPA_PLATFORM").startsWith("xcb") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    return kSkipped;
  }
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
