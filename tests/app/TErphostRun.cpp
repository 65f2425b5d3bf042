// Running erphost as a user does, and reading what it left.
#include "tests/app/TErphostRun.h"

#include <cstdlib>

#include "host/db/TDatabase.h"

namespace fs = std::filesystem;

// Gives each test a folder of its own under /tmp, hands the binary at ERPHOST_PATH to RunProgram,
// and then opens the resulting database in this process to read its rows back as text. InitDemo
// has to come before Query or Ledger, which open with TOpenMode::MustExist. An empty database name
// stands for Db() in all three.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void TErphostRun::SetUp() {
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/erphost-input-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  FDir = pattern;
}

void TErphostRun::TearDown() {
  fs::remove_all(FDir);
}

std::string TErphostRun::Db(const std::string& name) const {
  return (FDir / name).string();
}

TRunOutput TErphostRun::Run(const std::vector<std::string>& args) {
  std::vector<std::string> all{ERPHOST_PATH};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(all, FDir);
}

TRunOutput TErphostRun::RunShell(const std::string& script) {
  // The path travels in the environment, so scripts can quote "$ERPHOST"; bash is named because
  // callers read PIPESTATUS.
  return RunProgram({"/bin/bash", "-c", script}, FDir, {std::string("ERPHOST=") + ERPHOST_PATH});
}

void TErphostRun::InitDemo(int lines, const std::string& db) {
  const TRunOutput init =
      Run({"init", "--db", db.empty() ? Db() : db, "--demo", "--lines", std::to_string(lines)});
  // A failure here leaves only InitDemo; the calling test carries on.
  ASSERT_EQ(init.Status, 0) << init.Err;
}

std::vector<std::vector<std::string>> TErphostRun::Query(const std::string& sql,
                                                         const std::string& db) {
  const auto database = OpenDatabase(db.empty() ? Db() : db, TOpenMode::MustExist);
  const auto data = database->Open(sql);
  std::vector<std::vector<std::string>> rows;
  for (; !data->Eof(); data->Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < data->FieldCount(); ++i) {
      row.push_back(data->FieldByName(data->FieldName(i)).AsString());
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::vector<std::string>> TErphostRun::Ledger(const std::string& db) {
  return Query("select * from JSKKCA order by KCA001, KCA002, KCA003, KCA043, KCA005", db);
}
