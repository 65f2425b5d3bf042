// erphost's commands; each returns the exit status.
#pragma once

#include "app/TOptions.h"

int RunInit(const TOptions& options);
int RunRepost(const TOptions& options);
int RunLaunch(const TOptions& options);
int RunCheck(const TOptions& options);
int RunGuiCommand(const TOptions& options);

// The program id handed to StartPlug, as the suite's menu hands its own.
inline constexpr const char* kProgramId = "VARNEX";
