// `erphost gui --screenshot` pictures the window as it stands after start-up.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <set>

#include "tests/support/TTestDatabase.h"

// Runs erphost as a child process on a freshly filled fixture database and judges the PNG it
// leaves behind by its exit code, size and number of colours.
TEST(GuiScreenshot, WritesTheClientAreaAfterStartUpAsAPng) {
  TTestDatabase database;
  database.RunFile(FixturePath("qt-window.sql"));
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString picturePath = folder.filePath("window.png");

  QProcess erphost;
  erphost.start(VARNEX_ERPHOST, {"gui", "--db", QString::fromStdString(database.Target()),
                                 "--plugin", VARNEX_PLUGIN, "--screenshot", picturePath});
  // The picture is read only once the process has ended, so a half-written file is never loaded.
  ASSERT_TRUE(erphost.waitForFinished(60000));
  EXPECT_EQ(erphost.exitCode(), 0) << erphost.readAllStandardError().toStdString();

  const QImage picture(picturePath);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(348, 213));
  std::set<QRgb> colours;
  // Every third pixel each way gives 116 by 71 samples of the 348 by 213 picture.
  for (int y = 0; y < picture.height(); y += 3) {
    for (int x = 0; x < picture.width(); x += 3) colours.insert(picture.pixel(x, y));
  }
  EXPECT_GT(colours.size(), 8u);  // captions, frames and pictures, not a blank area
}
