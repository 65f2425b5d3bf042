// Runs xdotool beside the window under test.
#include "tests/qt/Xdotool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <cstdlib>

#include "tests/qt/Patience.h"

// Both functions run xdotool to its end, but differ in what the caller's thread does meanwhile.
// The first alternates event processing with 5 ms waits, so the window can react while xdotool
// runs, and reports failures to the test itself. The second blocks its thread and leaves the
// result to the caller.
void Xdotool(const QStringList& args) {
  QProcess xdotool;
  xdotool.start(VARNEX_XDOTOOL, args);
  QDeadlineTimer deadline(kPatienceMs);
  while (xdotool.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    xdotool.waitForFinished(5);
  }
  if (xdotool.state() != QProcess::NotRunning) {
    ADD_FAILURE() << "xdotool " << args.join(' ').toStdString() << " did not finish";
    xdotool.kill();
    xdotool.waitForFinished(kPatienceMs);
    return;
  }
  EXPECT_EQ(xdotool.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(xdotool.exitCode(), 0) << "xdotool " << args.join(' ').toStdString() << ": "
                                   << xdotool.readAllStandardError().toStdString();
  // What xdotool sent is at the server; let the window take it in.
  QDeadlineTimer settle(50);
  while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool XdotoolFromThread(const std::string& args) {
  const std::string command = std::string(VARNEX_XDOTOOL) + " " + args;
  // The shell splits the string into arguments, so values with spaces need quoting.
  return std::system(command.c_str()) == 0;
}
