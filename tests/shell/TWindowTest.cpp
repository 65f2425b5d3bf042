// A database with the window's company parameters, a recording host, and windows opened on it.
#include "tests/shell/TWindowTest.h"

#include <algorithm>

#include "host/QuotedStr.h"

// Gives each window test its own database with the company parameters loaded, and a host whose
// session works on that database and reports to a recording front end. The database is filled
// before the session is made, and Session() is usable only once FHost is set. Fixture changes go
// through FDatabase, while the windows work through the session, whose traced statements collect
// in FStatements until a test takes them.
TWindowTest::TWindowTest() : FDatabase(GetParam()) {
  FDatabase.RunFile(FixturePath("shell-company.sql"));
  FHost.emplace(FDatabase.MakeSession(), FFrontEnd);
  Session().SetUserId("tester");
  Session().SetTrace([this](const std::string& statement) { FStatements.push_back(statement); });
}

TkqDECoder& TWindowTest::Session() {
  return FHost->Session();
}

void TWindowTest::SetClosingYearMonth(const std::string& yearMonth) {
  FDatabase.Run("update QZLCBA set CBA002 = " + QuotedStr(yearMonth));
}

void TWindowTest::SetDateFormat(const std::string& flag, const std::string& format) {
  FDatabase.Run("update QZLCAA set CAA002 = " + QuotedStr(flag) +
                ", CAA003 = " + QuotedStr(format));
}

void TWindowTest::LoadDocuments() {
  FDatabase.RunFile(FixturePath("shell-documents.sql"));
  FDatabase.RunFile(FixturePath("shell-ledger.sql"));
}

void TWindowTest::ResetLedger() {
  FDatabase.Run("delete from JSKKCA");
  FDatabase.RunFile(FixturePath("shell-ledger.sql"));
}

std::unique_ptr<TfrmVarnex> TWindowTest::NewWindow() {
  auto form = std::make_unique<TfrmVarnex>(Session());
  form->CreateDataModuleOnce();
  return form;
}

std::unique_ptr<TfrmVarnex> TWindowTest::StartWindow() {
  return StartWindow({});
}

std::unique_ptr<TfrmVarnex> TWindowTest::StartWindow(
    const std::map<std::string, std::string>& parameters) {
  // Parameters go in before the window exists, since BeforeStart may already run the job with
  // them.
  for (const auto& [name, value] : parameters) Session().SetLaunchParameter(name, value);
  std::unique_ptr<TfrmVarnex> form = NewWindow();
  // A fatal assertion cannot be used in a function that returns a value, so after a refused start
  // the test fails but still gets its window.
  EXPECT_TRUE(form->BeforeStart());
  return form;
}

std::vector<std::string> TWindowTest::LedgerRows() {
  std::vector<std::string> rows;
  // As the host does where a run ends: a server may still owe the session's last write.
  Session().Database().Flush();
  for (const auto& row : FDatabase.Query("select KCA001, KCA002 from JSKKCA")) {
    rows.push_back(row.at(0) + " " + row.at(1));
  }
  // The select names no order, so sorting makes the result comparable with a fixed list.
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::string> TWindowTest::TakeStatements() {
  std::vector<std::string> taken;
  // The swap leaves FStatements empty, so each call returns only what was traced since the last
  // one.
  taken.swap(FStatements);
  return taken;
}

bool TWindowTest::RanFor(const std::vector<std::string>& statements, const std::string& part) {
  return std::any_of(statements.begin(), statements.end(),
                     [&](const std::string& s) { return s.find(part) != std::string::npos; });
}
