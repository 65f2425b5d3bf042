// Child-process measurement, medians, demo databases and argument lists for the benchmarks.
#include "bench/BenchSupport.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "app/demo/TDemoCompany.h"
#include "app/schema/Schema.h"
#include "app/terminal/TextFormat.h"
#include "host/db/TDatabase.h"
#include "host/db/pg/PgConnInfo.h"

// Measures work in forked children and prepares the data the benchmarks run on. A child runs
// either a callback or another program, and wait4 reaps it and gives its peak memory. A callback's
// own figures come back over a pipe as text, while a program is timed by the parent and judged by
// its exit status. Failed work gives a measurement that is not Ok, whereas a failed pipe or fork
// raises std::runtime_error. Median folds repeated runs into one, and demo databases can be built
// through the same child mechanism.
TMeasurement InChild(const std::function<TMeasurement()>& work, std::string_view program) {
  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
  // What the parent printed so far must not be printed again by the child's copy of the buffer.
  std::cout.flush();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(channel[0]);
    TMeasurement result;
    try {
      result = work();
    } catch (const std::exception& error) {
      std::cerr << program << ": " << error.what() << '\n';
    }
    // The child reports through the pipe as "ok rows seconds statements from-memory".
    const std::string report = std::to_string(result.Ok ? 1 : 0) + ' ' +
                               std::to_string(result.Rows) + ' ' + Fixed(result.Seconds, 6) + ' ' +
                               std::to_string(result.Statements) + ' ' +
                               std::to_string(result.FromMemory);
    // _exit skips the exit handlers and static destructors inherited from the parent; status 2
    // makes the parent's result not Ok.
    if (write(channel[1], report.data(), report.size()) < 0) _exit(2);
    close(channel[1]);
    _exit(0);
  }
  // The parent must drop its own write end, or the read below would never see end of file.
  close(channel[1]);
  std::string report;
  char buffer[256];
  // Reading to the end before wait4 means the child cannot block on a full pipe while the parent
  // waits for it.
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<size_t>(n));
  close(channel[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  TMeasurement result;
  int ok = 0;
  std::istringstream(report) >> ok >> result.Rows >> result.Seconds >> result.Statements >>
      result.FromMemory;
  // A child that died before reporting leaves the text empty, so ok stays 0; one that reported
  // must also have exited with 0.
  result.Ok = ok == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.PeakKb = usage.ru_maxrss;
  return result;
}

TMeasurement RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& log, std::string_view bench,
                        const std::vector<int>& okStatuses) {
  // execv wants mutable pointers, so argv points into these copies, which must not change once it
  // is filled.
  std::vector<std::string> copies{program};
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The clock starts before the fork, so the time includes starting the process.
  const auto started = std::chrono::steady_clock::now();
  std::cout.flush();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Runs keep their history beside the bench's log, so a bench leaves the user's own alone.
    const std::string state = (std::filesystem::path(log).parent_path() / "state").string();
    // Set in the child only; a log at /tmp/x/run.log gives /tmp/x/state.
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    if (std::FILE* out = std::fopen(log.c_str(), "a"); out != nullptr) {
      dup2(fileno(out), STDOUT_FILENO);
      dup2(fileno(out), STDERR_FILENO);
    }
    execv(argv[0], argv.data());
    // Reached only when execv fails; 127 counts as a failure unless okStatuses lists it.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  TMeasurement result;
  result.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.PeakKb = usage.ru_maxrss;
  result.Ok = WIFEXITED(status) && std::find(okStatuses.begin(), okStatuses.end(),
                                             WEXITSTATUS(status)) != okStatuses.end();
  if (!result.Ok) {
    std::cerr << bench << ": " << std::filesystem::path(program).filename().string()
              << " failed, see " << log << '\n';
  }
  return result;
}

TMeasurement Median(std::vector<TMeasurement> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const TMeasurement& a, const TMeasurement& b) { return a.Seconds < b.Seconds; });
  // With 3 runs this is index 1, with 4 it is index 2, the slower of the middle two; runs must not
  // be empty.
  TMeasurement median = runs[runs.size() / 2];
  for (const TMeasurement& run : runs) {
    median.Ok = median.Ok && run.Ok;
    median.PeakKb = std::max(median.PeakKb, run.PeakKb);
  }
  return median;
}

void BuildDemo(const std::string& db, int64_t lines) {
  std::filesystem::remove(db);
  const auto database = OpenDatabase(db);
  CreateSuiteTables(*database);
  TDemoCompany(lines).Write(*database);
}

void BuildDemoInChild(const std::string& db, int64_t lines, std::string_view bench) {
  const TMeasurement built = InChild(
      [&] {
        BuildDemo(db, lines);
        return TMeasurement{true, lines, 0, 0};
      },
      bench);
  if (!built.Ok) throw std::runtime_error("could not build the demo company in " + db);
}

std::string MakeScratchFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary folder");
  return pattern;
}

std::vector<int64_t> ParseCounts(const std::string& list) {
  std::vector<int64_t> counts;
  std::stringstream items(list);
  // An empty list gives no counts; an item that does not start with a number makes stoll throw.
  for (std::string item; std::getline(items, item, ',');) counts.push_back(std::stoll(item));
  return counts;
}

TServerScratchDatabase::TServerScratchDatabase(const std::string& server, const std::string& name,
                                               std::string_view bench)
    : FServer(server), FName(name), FTarget(WithDatabaseName(server, name)), FBench(bench) {
  // Clears what an interrupted run left, so the create does not fail; the name goes in unquoted
  // and has to be a plain identifier.
  OpenDatabase(FServer)->Execute("drop database if exists " + FName);
  OpenDatabase(FServer)->Execute("create database " + FName);
}

TServerScratchDatabase::~TServerScratchDatabase() {
  try {
    // Force ends sessions still connected to the database, which would otherwise block the drop;
    // an exception leaving a destructor would end the process, hence the catch.
    OpenDatabase(FServer)->Execute("drop database if exists " + FName + " with (force)");
  } catch (const std::exception& error) {
    std::cerr << FBench << ": " << error.what() << '\n';
  }
}
