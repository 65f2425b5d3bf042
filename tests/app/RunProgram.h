// Running a program as a child process with its output captured in files.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

struct TProgramRun {
  int Status = -1;  // the exit status, or 128 + the signal that ended it
  std::string Out, Err;
};

// Starts argv (argv[0] the program's path) with stdout and stderr written to `out` and `err`
// (either may be /dev/null) and `environment` ("NAME=value") set over this process's own;
// -1 when it cannot start.
pid_t StartProgram(const std::vector<std::string>& argv, const std::filesystem::path& out,
                   const std::filesystem::path& err,
                   const std::vector<std::string>& environment = {});
// Waits for a child StartProgram started: its exit status, or 128 + the signal that ended it;
// -1 for no child.
int WaitProgram(pid_t pid);
// Starts argv and waits for it, stdout and stderr going through files in `folder`.
TProgramRun RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                       const std::vector<std::string>& environment = {});
// The whole content of a file, empty when there is none.
std::string ReadWholeFile(const std::filesystem::path& path);
