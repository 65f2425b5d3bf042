// How long a window test waits for the window system or a run: generous for a loaded machine of
// two cores, since every wait ends as soon as what it waits for holds.
#pragma once

#include <chrono>

constexpr int kPatienceMs = 120000;
// A window manager's ping unanswered for this long is a window that stopped answering.
constexpr std::chrono::milliseconds kPingPatience{10000};
