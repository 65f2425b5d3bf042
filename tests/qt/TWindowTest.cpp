// Launching the re-post window with the Qt front end for a test.
#include "tests/qt/TWindowTest.h"

#include "app/run/TGuardedFrontEnd.h"
#include "host/Libplugin.h"
#include "host/TFormClass.h"
#include "host/db/TDatabase.h"
#include "host/db/TLedgerLock.h"
#include "tests/support/THostScope.h"

TWindowTest::TWindowTest()
    : TWindowTest([](TTestDatabase& database) { database.RunFile(FixturePath("qt-window.sql")); }) {
}

// The members are built before this body runs, so `fill` gets a usable database, and no window
// exists yet.
TWindowTest::TWindowTest(const std::function<void(TTestDatabase&)>& fill) {
  fill(FDatabase);
}

TWindowTest::TWindowTest(TBackend backend) : FDatabase(backend) {
  FDatabase.RunFile(FixturePath("qt-window.sql"));
}

void TWindowTest::RunWindow(
    const std::function<void(TfrmVarnex& form, TQtForm& realisation)>& body) {
  THostScope scope(FDatabase.MakeSession(), FFrontEnd);
  // Set before DsPlugIn below, since that call launches the window and so reaches this action.
  FFrontEnd.SetWindowAction([&body](TfrmRadical& form, TQtForm& realisation) {
    body(dynamic_cast<TfrmVarnex&>(form), realisation);
    // Runs even when an ASSERT_ in `body` fails, as that returns from `body` only, and also when
    // `body` has already closed the form.
    form.Close();
    return 0;
  });
  DsPlugIn(ClassOf<TfrmVarnex>("TfrmVarnex"), 0, "");
}

void TWindowTest::RunGuardedWindow(
    TRunGuardOptions options,
    const std::function<void(TfrmVarnex& form, TQtForm& realisation)>& body) {
  TGuardedFrontEnd guarded(FFrontEnd);
  options.Range = [&guarded] { return guarded.Range(); };
  auto guard = std::make_unique<TRunGuard>(OpenDatabase(FDatabase.Target()),
                                           MakeLedgerLock(FDatabase.Target()), options);
  // The last use of `guard` here, as the next line moves it away and leaves it null. `guarded` is
  // declared before `scope`, so it outlives the guard whose Range callback refers to it.
  guarded.Watch(*guard);
  THostScope scope(std::make_unique<TkqDECoder>(std::move(guard)), guarded);
  scope.Session().SetUserId("tester");
  FFrontEnd.SetWindowAction([&body](TfrmRadical& form, TQtForm& realisation) {
    body(dynamic_cast<TfrmVarnex&>(form), realisation);
    form.Close();
    return 0;
  });
  DsPlugIn(ClassOf<TfrmVarnex>("TfrmVarnex"), 0, "");
}
