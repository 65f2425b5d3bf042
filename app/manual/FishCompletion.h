// erphost's fish completion (erphost.fish): commands, each command's options and the values
// they take, with the options' help.
#pragma once

#include <string>

#include "app/cli/CommandLineSpec.h"

std::string FishCompletion(const TCommandLineSpec& spec);
