// erphost's bash completion script: commands, each command's options and the values they take.
#pragma once

#include <string>

#include "app/cli/CommandLineSpec.h"

std::string BashCompletion(const TCommandLineSpec& spec);
