// erphost's manual pages in roff: erphost(1) and erphost-COMMAND(1) for each command.
#pragma once

#include <string>

#include "app/cli/CommandLineSpec.h"

// The page erphost(1): the commands, the options before them, exit statuses, environment.
std::string OverviewPage(const TCommandLineSpec& spec, const std::string& version);
// The page erphost-COMMAND(1) of `command`, every option of it explained.
std::string CommandPage(const TCommandLineSpec& spec, const TCommandSpec& command,
                        const std::string& version);
