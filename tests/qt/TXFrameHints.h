// What a window asked of the window manager for its frame, and what the window manager allows,
// read from the X server as a window manager reads them.
#pragma once

#include <cstdint>
#include <set>
#include <string>

struct TXFrameHints {
  // The Motif hints; Has* false when the window left that part to the window manager.
  bool HasFunctions = false, HasDecorations = false;
  bool CloseFunction = false, MinimizeFunction = false, MaximizeFunction = false;
  bool MinimizeButton = false, MaximizeButton = false;
  // WM_NORMAL_HINTS; -1 where not given.
  int MinWidth = -1, MinHeight = -1, MaxWidth = -1, MaxHeight = -1;
  // _NET_WM_ALLOWED_ACTIONS, by name; empty until the window manager has framed the window.
  std::set<std::string> Allowed;
};

// Reads them on a connection of its own to $DISPLAY; raises std::runtime_error when it cannot.
TXFrameHints ReadFrameHints(uint64_t window);
