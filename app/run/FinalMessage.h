// The exit status that the final message of a run stands for.
#pragma once

#include <optional>
#include <string>

// 0 for "200221002" (done), 1 for "203021002" (failed), 2 for the window's refusals; none for
// any other id, or when the run showed no message.
std::optional<int> StatusOfFinalMessage(const std::string& id);
