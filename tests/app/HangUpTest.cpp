// erphost in a terminal that is closed under it: the terminal's hang-up (the shell's forwarded
// SIGHUP, then the kernel's own as the terminal goes) ends the run as a stop, never kills it, and
// leaves a whole report and no holder of the lock; and a report stays whole however a run ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host/db/TLedgerLock.h"
#include "tests/app/TRepostChildren.h"
#include "tests/support/TBackendName.h"

namespace fs = std::filesystem;

namespace {

// A child on the slave side of a pseudo-terminal, as a shell in a terminal window starts it.
struct TTerminalChild {
  pid_t Pid = -1;
  int Master = -1;
};

// `args` run as the session leader of a new terminal, with `environment` ("NAME=value") over
// this process's own; stderr into `err` when it is not empty.
TTerminalChild StartInTerminal(const std::vector<std::string>& args, const std::string& err,
                               const std::vector<std::string>& environment) {
  std::vector<std::string> all{ERPHOST_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // Made before the fork: between fork and exec only async-signal-safe calls.
  std::vector<std::string> env = environment;
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  TTerminalChild child;
  child.Pid = forkpty(&child.Master, nullptr, nullptr, &size);
  if (child.Pid == 0) {
    if (!err.empty()) {
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd != -1) dup2(fd, STDERR_FILENO);
    }
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) ::signal(stop, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

// What the terminal showed by now, read without waiting.
void Drain(int master, std::string& shown) {
  char buffer[4096];
  pollfd ready{master, POLLIN, 0};
  while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) return;
    shown.append(buffer, static_cast<size_t>(got));
  }
}

// The exit status; -1 when a signal killed the child, which is what must never happen here.
int ExitStatus(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class HangUpTest : public TRepostChildren {};

TEST_P(HangUpTest, AClosedTerminalStopsTheRunWhichEndsWholeAndLeavesNoLock) {
  const struct {
    std::vector<std::string> Args;
    bool StderrToFile;
    const char* Reason;
  } cases[] = {
      {{"repost"}, false, "the commonest: everything on the terminal"},
      {{"repost", "--atomic"}, false, "rolled back: the ledger as it was"},
      {{"check"}, false, "a check stops as well, changing nothing"},
      {{"repair"}, false, "a repair's check stops as well, applying nothing"},
      {{"repost"}, true, "stderr kept in a file: the summary says what the ledger holds"},
  };
  const auto lock = MakeLedgerLock(FDatabase.Target());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    const std::string report = (FDir / "report.json").string();
    const std::string err = c.StderrToFile ? (FDir / "stderr-terminal").string() : "";
    std::vector<std::string> args = c.Args;
    for (const char* arg : {"--db", "", "--from", "20261101", "--to", "20261231", "--report", ""})
      args.emplace_back(arg);
    args[c.Args.size() + 1] = FDatabase.Target();
    args.back() = report;
    // Closed in the loan-out pass, its delete done and some rows written, as a person closes the
    // window mid-run: the run waits there until the hang-up.
    const TTerminalChild run = StartInTerminal(args, err, HoldBefore(20, "insert into JSKKCA"));
    ASSERT_GT(run.Pid, 0);
    std::string shown;
    const bool held = WaitUntilHeld(run.Pid, c.StderrToFile ? fs::path(err) : fs::path());
    Drain(run.Master, shown);
    // The shell forwards its hang-up, then the kernel sends its own as the terminal goes.
    kill(run.Pid, SIGHUP);
    close(run.Master);
    const int status = ExitStatus(run.Pid);
    ReleaseHold();
    ASSERT_TRUE(held) << shown;
    EXPECT_EQ(status, 128 + SIGHUP) << shown;
    const nlohmann::json document = nlohmann::json::parse(ReadWholeFile(report));
    EXPECT_EQ(document.at("outcome"), "interrupted");
    EXPECT_EQ(document.at("exitStatus"), 128 + SIGHUP);
    EXPECT_FALSE(document.at("passes").empty());
    // Nobody holds the ledger, and nobody is said to.
    TLockHolder tester;
    EXPECT_TRUE(lock->TryAcquire(tester));
    lock->Release();
    if (FDatabase.Backend() == TBackend::Sqlite) {
      EXPECT_EQ(ReadWholeFile(FDatabase.Target() + "-repost.lock"), "");
    }
    if (c.StderrToFile) {
      EXPECT_NE(ReadWholeFile(err).find("the ledger now holds: type 43"), std::string::npos)
          << ReadWholeFile(err);
    }
    if (c.Args.back() != "repost") {
      EXPECT_EQ(Ledger(), FRebuilt);
    }
    const TResult again = Wait(Repost({"--wait", "5"}));
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_EQ(Ledger(), FRebuilt);
  }
}

// Killed at moments spread over its run, a command leaves the report it replaces or a whole
// new one, never an empty or partial file.
TEST_P(HangUpTest, AReportIsThePreviousOneOrAWholeNewOneWhereverTheRunIsKilled) {
  const std::string report = (FDir / "kept.json").string();
  const std::vector<std::string> check{"check",    "--db", FDatabase.Target(), "--from",
                                       "20261101", "--to", "20261101",         "--quiet",
                                       "--report", report};
  ASSERT_EQ(Wait(Start(check)).Status, 0);
  std::string previous = ReadWholeFile(report);
  for (int trial = 0; trial < 24; ++trial) {
    // SIGKILL leaves no chance to write; Ctrl-C lets the run end and write its report.
    const int signal = trial % 2 == 0 ? SIGKILL : SIGINT;
    SCOPED_TRACE(std::string(signal == SIGKILL ? "SIGKILL" : "SIGINT") + " after " +
                 std::to_string(trial * 25) + " ms");
    const TChild run = Start(check);
    std::this_thread::sleep_for(std::chrono::milliseconds(trial * 25));
    kill(run.Pid, signal);
    Wait(run);
    const std::string now = ReadWholeFile(report);
    ASSERT_FALSE(now.empty());
    if (now == previous) continue;
    const nlohmann::json document = nlohmann::json::parse(now);
    const std::string outcome = document.at("outcome");
    EXPECT_TRUE(outcome == "same" || outcome == "interrupted") << outcome;
    previous = now;
  }
  // Whichever moments the kill met, the runs that ended wrote their report.
  const TResult last = Wait(Start(check));
  EXPECT_EQ(last.Status, 0) << last.Err;
  EXPECT_NE(ReadWholeFile(report), previous);
}

class ReportEndTest : public TRepostChildren {};

// The report is written after the run: one that cannot be written then leaves the status of a
// run that failed or was refused as it was, and tells a success apart from both.
TEST_P(ReportEndTest, AReportLostAfterTheRunKeepsAFailureAndMarksASuccess) {
  const auto lock = MakeLedgerLock(FDatabase.Target());
  const struct {
    std::vector<std::string> Extra;
    int Status;
    const char* Said;
    const char* Reason;
  } cases[] = {
      {{}, 74, "the ledger was written, but the run's report was not", "the run succeeded"},
      {{"--kinds", ""}, 2, "[373011000]", "the run was refused: its status stands"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    const std::filesystem::path folder = FDir / "reports";
    std::filesystem::create_directory(folder);
    // Held while the run starts, so that the report's folder can go once it was found good.
    TLockHolder holder;
    ASSERT_TRUE(lock->TryAcquire(holder));
    std::vector<std::string> extra{"--wait", "60", "--report", (folder / "run.json").string()};
    extra.insert(extra.end(), c.Extra.begin(), c.Extra.end());
    const TChild run = Repost(extra);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (ReadWholeFile(run.Err).find("waiting up to 60 s") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(ReadWholeFile(run.Err).find("waiting up to 60 s"), std::string::npos)
        << "the run did not wait for the lock; it said:\n"
        << ReadWholeFile(run.Err);
    std::filesystem::remove_all(folder);
    lock->Release();
    const TResult result = Wait(run);
    EXPECT_EQ(result.Status, c.Status) << result.Err;
    EXPECT_NE(result.Err.find(c.Said), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find("cannot write the run report"), std::string::npos) << result.Err;
  }
  EXPECT_EQ(Ledger(), FRebuilt);
}

INSTANTIATE_TEST_SUITE_P(Backends, ReportEndTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

INSTANTIATE_TEST_SUITE_P(Backends, HangUpTest, testing::ValuesIn(AvailableBackends()),
                         TBackendName());

}  // namespace
