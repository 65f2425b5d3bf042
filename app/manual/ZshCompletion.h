// erphost's zsh completion function (_erphost): commands, each command's options and the values
// they take, with the options' help.
#pragma once

#include <string>

#include "app/cli/CommandLineSpec.h"

std::string ZshCompletion(const TCommandLineSpec& spec);
