// Launching the re-post window with the Qt front end for a test.
#include "tests/qt/TWindowTest.h"

#include "host/Libplugin.h"
#include "host/TFormClass.h"
#include "tests/support/THostScope.h"

TWindowTest::TWindowTest()
    : TWindowTest([](TTestDatabase& database) { database.RunFile(FixturePath("qt-window.sql")); }) {
}

TWindowTest::TWindowTest(const std::function<void(TTestDatabase&)>& fill) {
  fill(FDatabase);
}

void TWindowTest::RunWindow(
    const std::function<void(TfrmVarnex& form, TQtForm& realisation)>& body) {
  THostScope scope(FDatabase.MakeSession(), FFrontEnd);
  FFrontEnd.SetWindowAction([&body](TfrmRadical& form, TQtForm& realisation) {
    body(dynamic_cast<TfrmVarnex&>(form), realisation);
    form.Close();
    return 0;
  });
  DsPlugIn(ClassOf<TfrmVarnex>("TfrmVarnex"), 0, "");
}
