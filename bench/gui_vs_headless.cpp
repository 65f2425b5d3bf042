// A re-post in the window on the offscreen screen against the same re-post headless.
//
// Both runs go through the plug-in and the real window, pressing the run button of a demo
// company's two open months; only the front end differs. Runs alternate so that both meet the
// same machine; the figures are the medians of the click's duration.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/Commands.h"
#include "app/run/RepostWindow.h"
#include "app/demo/TDemoCompany.h"
#include "app/run/THeadlessFrontEnd.h"
#include "app/run/THostSetup.h"
#include "app/run/TPlugin.h"
#include "app/terminal/TextFormat.h"
#include "app/gui/TQtFrontEnd.h"
#include "bench/BenchSupport.h"
#include "host/TfrmRadical.h"
#include "platform/qt/QuietPlatformNotes.h"
#include "platform/qt/TQtForm.h"

namespace {

namespace fs = std::filesystem;

// Compares how long the same re-post takes with a headless front end and with a Qt window. main
// builds a demo database, does one headless warm-up, then alternates Headless and InWindow on that
// database and prints the medians. Both load the plug-in, set up a host and register a window
// action before StartPlug; inside that action TimedClick measures the work. One QApplication,
// created before any window, serves all the runs.
constexpr const char* kUser = "bench";
const std::vector<std::string> kAllKinds{"43", "44", "33"};

struct TRun {
  double Seconds = 0;
  long Paints = 0;
  bool Ok = false;
};

// The Qt front end without the final message box: the benchmark has nobody to answer it.
class TBenchQtFrontEnd : public TQtFrontEnd {
 public:
  // Keeps the id alone, which InWindow later compares to learn whether the run finished.
  void ShowMessage(const std::string& id, const std::string& /*text*/) override { FLastId = id; }
  std::string FLastId;
};

// Only the re-post itself is inside the clock; loading the plug-in, opening the database and
// showing the window are not.
double TimedClick(TfrmRadical& form) {
  const auto started = std::chrono::steady_clock::now();
  RunRepostWindow(form, TDemoCompany::kFrom, TDemoCompany::kTo, kAllKinds);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

TRun Headless(const std::string& plugin, const std::string& db) {
  TPlugin library(plugin);
  std::ostringstream messages;
  THeadlessFrontEnd frontEnd(messages);
  THostSetup host(db, kUser, frontEnd);
  TRun run;
  // The action writes into `run` by reference, so it has to be called while this function is still
  // active, during StartPlug.
  frontEnd.SetWindowAction([&run](TfrmRadical& form) {
    run.Seconds = TimedClick(form);
    return 0;
  });
  library.StartPlug(0, kProgramId);
  run.Ok = frontEnd.LastMessageId() == kMsgRunDone;
  return run;
}

TRun InWindow(const std::string& plugin, const std::string& db) {
  TPlugin library(plugin);
  TBenchQtFrontEnd frontEnd;
  THostSetup host(db, kUser, frontEnd);
  TRun run;
  frontEnd.SetWindowAction([&run](TfrmRadical& form, TQtForm& realisation) {
    // The form may have painted before the click, so the count is taken as a difference: 3 before
    // and 45 after give 42.
    const long before = realisation.PaintCount();
    run.Seconds = TimedClick(form);
    run.Paints = realisation.PaintCount() - before;
    return 0;
  });
  library.StartPlug(0, kProgramId);
  run.Ok = frontEnd.FLastId == kMsgRunDone;
  return run;
}

// Takes a copy, so sorting leaves the caller's order alone. For an even count it picks the upper
// of the two middle values: of 1, 2, 3 and 4 it returns 3. The list must not be empty, which main
// ensures by refusing a run count below 1.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Usage() {
  std::cerr << "usage: gui_vs_headless [--lines N] [--runs R] [--plugin PATH] [--folder DIR]\n";
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t lines = 100000;
  int runs = 3;
  std::string plugin = VARNEX_PLUGIN_PATH;
  std::string folder = fs::temp_directory_path().string();
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (option == "--lines") {
      // Text without a leading number turns into 0 here and is refused by the range check after
      // the loop.
      lines = std::atoll(value.c_str());
    } else if (option == "--runs") {
      runs = std::atoi(value.c_str());
    } else if (option == "--plugin") {
      plugin = value;
    } else if (option == "--folder") {
      folder = value;
    } else {
      return Usage();
    }
  }
  if (lines <= 0 || runs <= 0) return Usage();

  QuietPlatformNotes();
  // Has to happen before the QApplication is built, since that is when Qt picks its platform. A
  // platform already set in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt gets only the program name, not the benchmark's options. It keeps a reference to the count,
  // so this variable must outlive the application.
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  // Windows close between runs; by default Qt would take the last one closing as a reason to quit.
  QApplication::setQuitOnLastWindowClosed(false);

  const std::string db =
      (fs::path(folder) / ("gui-bench-" + std::to_string(lines) + ".sqlite")).string();
  std::printf("building a demo company of %s loan-out lines in %s\n", GroupDigits(lines).c_str(),
              db.c_str());
  BuildDemo(db, lines);
  // The first run replaces the demo's first-posted ledger; every later run starts from the same.
  if (!Headless(plugin, db).Ok) {
    std::cerr << "gui_vs_headless: the warm-up run did not finish\n";
    return 1;
  }

  std::vector<double> headless, window, paints;
  for (int run = 1; run <= runs; ++run) {
    const TRun plain = Headless(plugin, db);
    const TRun shown = InWindow(plugin, db);
    // One unfinished run ends the benchmark, so the medians rest on complete pairs.
    if (!plain.Ok || !shown.Ok) {
      std::cerr << "gui_vs_headless: run " << run << " did not finish\n";
      return 1;
    }
    headless.push_back(plain.Seconds);
    window.push_back(shown.Seconds);
    paints.push_back(static_cast<double>(shown.Paints));
    std::printf("run %d: headless %s s, window %s s (%ld paints)\n", run,
                Fixed(plain.Seconds, 3).c_str(), Fixed(shown.Seconds, 3).c_str(), shown.Paints);
  }
  // Each median is taken on its own, so the three may stem from different runs. Medians of 2.0 s
  // headless and 2.5 s in the window give a ratio of 1.250, and 100 paints then make 40.0 a
  // second.
  const double plainMedian = Median(headless), windowMedian = Median(window);
  const double paintMedian = Median(paints);
  std::printf(
      "median of %d runs, %s lines: headless %s s, window %s s, ratio %s; %s paints, %s a "
      "second\n",
      runs, GroupDigits(lines).c_str(), Fixed(plainMedian, 3).c_str(),
      Fixed(windowMedian, 3).c_str(), Fixed(windowMedian / plainMedian, 3).c_str(),
      Fixed(paintMedian, 0).c_str(), Fixed(paintMedian / windowMedian, 1).c_str());
  fs::remove(db);
  // SQLite's log and shared-memory files are usually gone after a clean close; removing a file
  // that does not exist is no error.
  fs::remove(db + "-wal");
  fs::remove(db + "-shm");
  return 0;
}
