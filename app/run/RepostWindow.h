// Driving the re-post window as a person would: dates, document kinds, the run button.
#pragma once

#include <string>
#include <vector>

class TForm;

// Puts the dates into edDate01 and edDate02, ticks exactly the kinds given (type codes),
// presses BtnOK and closes the window. Raises std::runtime_error when a control is missing.
void RunRepostWindow(TForm& form, const std::string& from, const std::string& to,
                     const std::vector<std::string>& kinds);
