// erphost's commands; each returns the exit status.
#pragma once

#include <string>

#include "app/cli/TOptions.h"

int RunInit(const TOptions& options);
int RunRepost(const TOptions& options);
int RunLaunch(const TOptions& options);
int RunGuiCommand(const TOptions& options);
int RunCheck(const TOptions& options);
int RunRepair(const TOptions& options);
int RunHistory(const TOptions& options);
// The versions of erphost and of the libraries it runs with, one a line.
// The Qt version comes from the gui library, or is empty in an erphost built without it.
std::string VersionText(const std::string& qtVersion);
// The Qt library loaded at run time; empty without the window.
std::string QtRuntimeVersion();

// The program id handed to StartPlug, as the suite's menu hands its own.
inline constexpr const char* kProgramId = "VARNEX";
