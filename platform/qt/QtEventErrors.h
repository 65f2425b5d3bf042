// What happens to an error raised by an event handler that Qt called (Qt must not see it).
#pragma once

#include <functional>
#include <string>

// Runs `action`; an exception it raises goes to the event error handler instead of into Qt.
void RunGuarded(const std::function<void()>& action);
// The default shows the error's text in a modal message box, as a desktop program does.
void SetEventErrorHandler(std::function<void(const std::string& text)> handler);
