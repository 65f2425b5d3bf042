// The Qt version the window runs with, asked of the gui library so the core needs no Qt.
#pragma once

#include <string>

std::string QtRuntimeVersion();
