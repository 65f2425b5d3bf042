// Sessions that end without a word: a holder of the ledger's lock whose machine is cut off
// frees it within a minute, and a run that waits for the lock outlives a restart of the
// server. Each case has a server of its own, which it may cut off or restart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/TRunGuard.h"
#include "host/db/TDatabase.h"
#include "host/db/TLedgerLock.h"
#include "host/db/pg/TPgLedgerLock.h"

namespace {

using TClock = std::chrono::steady_clock;

const std::string kServerScript = std::string(VARNEX_SOURCE_DIR) + "/scripts/pg-test-server.sh";

// A shell command's standard output, and whether it exited 0.
bool Shell(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  const int status = pclose(pipe);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (out != nullptr) *out = text;
  return status == 0;
}

// A private server, stopped and removed at the end; Uri is its unix socket's.
class TPrivateServer {
 public:
  explicit TPrivateServer(const std::string& options = "") {
    std::string out;
    if (Shell(kServerScript + " start " + options, &out)) {
      Uri = out.substr(out.rfind('\n') + 1);
    } else {
      Failure = out;
    }
  }
  ~TPrivateServer() {
    if (!Uri.empty()) Shell(kServerScript + " stop '" + Uri + "'");
  }
  TPrivateServer(const TPrivateServer&) = delete;
  TPrivateServer& operator=(const TPrivateServer&) = delete;

  std::string Uri;
  std::string Failure;
};

TLockHolder Holder(const std::string& user) {
  return TLockHolder::Here(user, "20261101-20261231");
}

// A link of its own between this machine and a network namespace: Host's end here, Far's in
// the namespace. Nothing of it outlives the test.
class TNamespaceLink {
 public:
  TNamespaceLink() {
    const int n = static_cast<int>(getpid() % 250) + 1;
    FName = "varnex-lost-" + std::to_string(getpid());
    FHostEnd = "vxl" + std::to_string(getpid() % 100000) + "h";
    FFarEnd = "vxl" + std::to_string(getpid() % 100000) + "f";
    Host = "10.231." + std::to_string(n) + ".1";
    Far = "10.231." + std::to_string(n) + ".2";
    const std::vector<std::string> steps{
        "ip netns add " + FName,
        "ip link add " + FHostEnd + " type veth peer name " + FFarEnd,
        "ip link set " + FFarEnd + " netns " + FName,
        "ip addr add " + Host + "/30 dev " + FHostEnd,
        "ip link set " + FHostEnd + " up",
        "ip -n " + FName + " addr add " + Far + "/30 dev " + FFarEnd,
        "ip -n " + FName + " link set " + FFarEnd + " up",
        "ip -n " + FName + " link set lo up",
    };
    for (const std::string& step : steps) {
      std::string out;
      if (!Shell(step, &out)) {
        Failure = step + ": " + out;
        return;
      }
    }
  }
  ~TNamespaceLink() {
    Shell("ip link del " + FHostEnd);
    Shell("ip netns del " + FName);
  }
  TNamespaceLink(const TNamespaceLink&) = delete;
  TNamespaceLink& operator=(const TNamespaceLink&) = delete;

  // Takes the far end down: every packet either way is dropped from now on, unanswered, as by
  // a pulled cable or a frozen network; nothing closes a connection across it.
  bool Cut() { return Shell("ip -n " + FName + " link set " + FFarEnd + " down"); }
  // Moves this process into the namespace (for a child).
  bool Enter() const {
    const int handle = open(("/run/netns/" + FName).c_str(), O_RDONLY | O_CLOEXEC);
    return handle >= 0 && setns(handle, CLONE_NEWNET) == 0;
  }

  std::string Host, Far;
  std::string Failure;

 private:
  std::string FName, FHostEnd, FFarEnd;
};

void WaitThroughARestart(bool down);

}  // namespace

// The holder's process killed behind a link that drops every packet: no reset reaches the
// server, which must find the client gone by itself. The lock is free again within a minute
// (the run after it waits at most that long).
TEST(PostgresLostSession, AHolderCutOffAndKilledLetsTheLockGoWithinAMinute) {
  if (geteuid() != 0) GTEST_SKIP() << "a network namespace of its own needs root";
  TNamespaceLink link;
  if (!link.Failure.empty()) GTEST_SKIP() << "no network namespace here: " << link.Failure;
  const std::string port = std::to_string(40000 + getpid() % 20000);
  TPrivateServer server("--listen " + link.Host + ":" + port);
  if (server.Uri.empty()) GTEST_SKIP() << "no private server: " << server.Failure;

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The holder, on the far side of the link; it ends with the test whatever happens.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(ready[0]);
    char said = 'n';
    try {
      if (link.Enter()) {
        static std::unique_ptr<TLedgerLock> lock = MakePgLedgerLock(ReadTarget(
            "postgresql://postgres@" + link.Host + ":" + port + "/postgres?connect_timeout=10"));
        if (lock->TryAcquire(Holder("far"))) said = 'y';
      }
    } catch (...) {
      said = 'e';
    }
    [[maybe_unused]] const ssize_t written = write(ready[1], &said, 1);
    for (;;) pause();
  }
  close(ready[1]);
  struct TEnd {
    pid_t Process;
    ~TEnd() {
      kill(Process, SIGKILL);
      waitpid(Process, nullptr, 0);
    }
  } end{holder};
  pollfd wait{ready[0], POLLIN, 0};
  char said = 0;
  const bool answered = poll(&wait, 1, 60000) == 1 && read(ready[0], &said, 1) == 1;
  close(ready[0]);
  ASSERT_TRUE(answered && said == 'y')
      << "the holder across the link did not take the lock (" << said << ")";

  const std::unique_ptr<TLedgerLock> next = MakePgLedgerLock(ReadTarget(server.Uri));
  ASSERT_FALSE(next->TryAcquire(Holder("next"))) << "the far holder does not hold the lock";
  ASSERT_TRUE(link.Cut());
  kill(holder, SIGKILL);

  // The next run as `--wait 60` would wait, and a little more for a busy machine.
  const auto start = TClock::now();
  bool taken = false;
  while (!(taken = next->TryAcquire(Holder("next"))) &&
         TClock::now() - start < std::chrono::seconds(75)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  const auto waited =
      std::chrono::duration_cast<std::chrono::seconds>(TClock::now() - start).count();
  RecordProperty("seconds_until_the_lock_was_free", static_cast<int>(waited));
  EXPECT_TRUE(taken) << "the lock was still held after " << waited << " s: " << next->HeldBy();
}

// A run waiting for the lock while the server restarts, at once or after a while down: the
// sessions all end, the holder's with its lock; the run connects again, takes the lock and
// writes, instead of failing. While the server is down the wait says so.
TEST(PostgresLostSession, ARunWaitingForTheLockOutlivesARestartOfTheServer) {
  for (const bool down : {false, true}) {
    SCOPED_TRACE(down ? "down for two turns of the wait" : "restarted at once");
    WaitThroughARestart(down);
  }
}

namespace {

void WaitThroughARestart(bool down) {
  TPrivateServer server;
  if (server.Uri.empty()) GTEST_SKIP() << "no private server: " << server.Failure;
  OpenDatabase(server.Uri, TOpenMode::MustExist)->Execute("create table QZLRUN (a int)");
  const std::unique_ptr<TLedgerLock> other = MakePgLedgerLock(ReadTarget(server.Uri));
  ASSERT_TRUE(other->TryAcquire(Holder("other")));

  std::unique_ptr<TDatabase> database = OpenDatabase(server.Uri, TOpenMode::MustExist);
  std::unique_ptr<TLedgerLock> lock = database->LedgerLock();
  TRunGuardOptions options;
  options.WaitSeconds = 120;
  TRunGuard guard(std::move(database), std::move(lock), options);
  int steps = 0;
  std::string restartFailure;
  std::vector<std::string> holders;
  guard.SetWaitStep([&](const TLockWait& wait, std::chrono::milliseconds step) {
    holders.push_back(wait.Holder);
    // At the first turn of the wait, while the other run holds the lock; the restart ends its
    // session too, and so lets the lock go.
    const auto control = [&](const char* action) {
      return Shell(kServerScript + " " + action + " '" + server.Uri + "'", &restartFailure);
    };
    ++steps;
    if (steps == 1 && !control(down ? "halt" : "restart")) return false;
    if (down && steps == 3 && !control("resume")) return false;
    std::this_thread::sleep_for(step);
    return steps < 200;
  });
  try {
    guard.Execute("insert into QZLRUN (a) values (1)");
    guard.EndRun(false);
  } catch (const std::exception& error) {
    ADD_FAILURE() << "the run failed after " << steps << " turns of its wait: " << error.what();
  }
  EXPECT_EQ(restartFailure, "");
  ASSERT_FALSE(holders.empty());
  EXPECT_NE(holders.front().find("other"), std::string::npos) << holders.front();
  if (down) {
    ASSERT_GE(holders.size(), 3u);
    EXPECT_NE(holders[1].find("no holder known, the server cannot be asked now"), std::string::npos)
        << holders[1];
  }
  const auto rows = OpenDatabase(server.Uri, TOpenMode::MustExist)->Open("select a from QZLRUN");
  EXPECT_FALSE(rows->Eof()) << "nothing was written";
}

}  // namespace
