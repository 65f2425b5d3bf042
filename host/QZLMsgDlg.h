// Catalogue messages by id.
#pragma once

#include <string>
#include <vector>

// The catalogue text of `id` (Chinese, then English) with `args` in place of its %s.
// Raises std::out_of_range for an id the catalogue lacks.
std::string MessageText(const std::string& id, const std::vector<std::string>& args);
// The failure's text in place of the catalogue's when the run was rolled back, since the
// catalogue's "what ran before the error stays" is then untrue.
std::string RolledBackFailureText();
// Shows the message through the front end; `flags` and `caption` are the host's (0, "").
int QZLMsgDlg(const std::string& id, const std::vector<std::string>& args, int flags,
              const std::string& caption);
