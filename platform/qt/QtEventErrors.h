// What happens to an error raised by an event handler that Qt called (Qt must not see it).
#pragma once

#include <functional>

// Runs `action`; the text of an exception it raises is shown in a modal message box, as a
// desktop program shows errors of its event handlers, instead of reaching Qt.
void RunGuarded(const std::function<void()>& action);
