// GoogleTest entry for the window tests: one QApplication, offscreen unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/QuietPlatformNotes.h"

int main(int argc, char** argv) {
  QuietPlatformNotes();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
