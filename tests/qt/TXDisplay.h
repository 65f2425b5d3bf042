// A connection of its own to the X server, to see and prod the window as the window system does.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct _XDisplay;

class TXDisplay {
 public:
  struct TFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;  // the window with its frame, on the root
  };

  // Opens $DISPLAY; raises std::runtime_error when it cannot.
  TXDisplay();
  ~TXDisplay();
  TXDisplay(const TXDisplay&) = delete;
  TXDisplay& operator=(const TXDisplay&) = delete;

  // The window manager's ping: true when the window answered on the root window in time.
  bool Ping(uint64_t window, std::chrono::milliseconds timeout);
  // Asks the window to close, as the close box does.
  void RequestClose(uint64_t window);
  int ClientHeight(uint64_t window);
  TFrame FrameOf(uint64_t window);
  TFrame Root();
  // The title the window manager shows (_NET_WM_NAME).
  std::string Title(uint64_t window);

 private:
  unsigned long AtomOf(const char* name);

  _XDisplay* FDisplay;
  unsigned long FTime = 1;
};
