// Writing a descriptor whole, and making a folder's new names durable.
#pragma once

#include <string>
#include <string_view>

// Writes all of `text` to `fd`, again after a signal cut a write short; false with errno set
// when the descriptor takes no more.
bool WriteAll(int fd, std::string_view text);

// Syncs the folder itself, so that a name just made in it (a rename, a link) survives a crash;
// a folder that cannot be opened is left as it is.
void SyncFolder(const std::string& folder);
