// Partner windows and data transfer into controls.
#pragma once

#include <string>
#include <vector>

class TControl;

// Asks the front end for the partner window `partnerId`; its chosen value as text.
std::string OpenPartner(const std::string& partnerId, const std::vector<std::string>& args);
// Puts `text` into `control` (a date edit's text, a label's caption); the others may be nullptr.
void PutDatas(const std::string& text, TControl* control, TControl* second, TControl* third);
