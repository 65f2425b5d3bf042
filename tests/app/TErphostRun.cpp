// Running erphost as a user does, and reading what it left.
#include "tests/app/TErphostRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/db/TDatabase.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

TRunOutput Spawn(std::vector<std::string> all, const fs::path& dir,
                 const std::vector<std::string>& environment) {
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env(environment);
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  TRunOutput result;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.Out = FileBytes(out);
  result.Err = FileBytes(err);
  return result;
}

}  // namespace

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void TErphostRun::SetUp() {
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
  return Spawn(all, FDir, {});
}

TRunOutput TErphostRun::RunShell(const std::string& script) {
  return Spawn({"/bin/bash", "-c", script}, FDir, {std::string("ERPHOST=") + ERPHOST_PATH});
}

void TErphostRun::InitDemo(int lines, const std::string& db) {
  const TRunOutput init =
      Run({"init", "--db", db.empty() ? Db() : db, "--demo", "--lines", std::to_string(lines)});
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
