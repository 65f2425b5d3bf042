// erphost's command line declarations as one JSON document, for the docs' test to check pages
// against: commands, their options and the exit statuses each can end with.
#pragma once

#include <string>

#include "app/cli/CommandLineSpec.h"

std::string DeclarationsJson(const TCommandLineSpec& spec);
