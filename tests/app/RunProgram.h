// Running a program as a child process with its output captured in files of a folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct TProgramRun {
  int Status = -1;  // the exit status, or 128 + the signal that ended it
  std::string Out, Err;
};

// argv[0] is the program's path; stdout and stderr go through files in `folder`.
TProgramRun RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& folder);
// The whole content of a file, empty when there is none.
std::string ReadWholeFile(const std::filesystem::path& path);
