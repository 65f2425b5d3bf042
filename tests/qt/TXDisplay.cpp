// Xlib calls that stand in for the window manager and for the user's window system.
#include "tests/qt/TXDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cstring>
#include <stdexcept>

// Talks to the X server over a connection separate from Qt's, so the tests see the window from
// outside the toolkit. Ping and RequestClose send client messages to a window, and the other
// methods read its geometry and title from the server. Ping depends on the event mask set in this
// constructor, since the answer arrives at the root window.
TXDisplay::TXDisplay() : FDisplay(XOpenDisplay(nullptr)) {
  if (FDisplay == nullptr) throw std::runtime_error("TXDisplay: cannot open the X display");
  // Answers to a ping go to the root window, to those who listen for its structure.
  XSelectInput(FDisplay, DefaultRootWindow(FDisplay), StructureNotifyMask);
}

TXDisplay::~TXDisplay() {
  XCloseDisplay(FDisplay);
}

unsigned long TXDisplay::AtomOf(const char* name) {
  return XInternAtom(FDisplay, name, False);
}

bool TXDisplay::Ping(uint64_t window, std::chrono::milliseconds timeout) {
  // Each ping carries its own number, the first being 2, so a late answer to an earlier ping is
  // not taken for this one.
  const unsigned long stamp = ++FTime;
  XEvent ping{};
  ping.xclient.type = ClientMessage;
  ping.xclient.window = window;
  ping.xclient.message_type = AtomOf("WM_PROTOCOLS");
  ping.xclient.format = 32;
  ping.xclient.data.l[0] = static_cast<long>(AtomOf("_NET_WM_PING"));
  ping.xclient.data.l[1] = static_cast<long>(stamp);
  ping.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(FDisplay, window, False, NoEventMask, &ping);
  // Xlib buffers requests; without the flush the ping could still be waiting here while the loop
  // below counts down.
  XFlush(FDisplay);

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Empties Xlib's own queue before polling, because events already read from the socket would
    // not wake poll(). Events other than the matching answer are dropped.
    while (XPending(FDisplay) > 0) {
      XEvent event;
      XNextEvent(FDisplay, &event);
      if (event.type == ClientMessage &&
          static_cast<unsigned long>(event.xclient.data.l[0]) == AtomOf("_NET_WM_PING") &&
          static_cast<unsigned long>(event.xclient.data.l[1]) == stamp) {
        return true;
      }
    }
    pollfd connection{ConnectionNumber(FDisplay), POLLIN, 0};
    // Sleeps at most 10 ms, so the deadline is checked again even when the server stays silent.
    poll(&connection, 1, 10);
  }
  return false;
}

void TXDisplay::RequestClose(uint64_t window) {
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = AtomOf("WM_PROTOCOLS");
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(AtomOf("WM_DELETE_WINDOW"));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(FDisplay, window, False, NoEventMask, &close);
  XFlush(FDisplay);
}

int TXDisplay::ClientHeight(uint64_t window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(FDisplay, window, &attributes) == 0) return -1;
  return attributes.height;
}

TXDisplay::TFrame TXDisplay::FrameOf(uint64_t window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(FDisplay, window, &attributes);
  int left = 0, top = 0;
  ::Window child = 0;
  // Attributes give a position relative to the parent, which may be the window manager's frame, so
  // the client's origin is translated to root coordinates instead.
  XTranslateCoordinates(FDisplay, window, DefaultRootWindow(FDisplay), 0, 0, &left, &top, &child);
  // The frame the window manager drew around the client (left, right, top, bottom).
  long extents[4] = {0, 0, 0, 0};
  ::Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(FDisplay, window, AtomOf("_NET_FRAME_EXTENTS"), 0, 4, False,
                         AtomOf("CARDINAL"), &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    // Xlib returns format 32 items as longs, whatever the size of a long, so four of them fill
    // `extents` exactly. Without the property the extents stay zero and the frame equals the
    // client area.
    if (count == 4) std::memcpy(extents, data, sizeof extents);
    XFree(data);
  }
  // A 348 by 213 client at (101, 130) with extents 1, 1, 30, 1 gives a frame at (100, 100) of 350
  // by 244.
  return {left - static_cast<int>(extents[0]), top - static_cast<int>(extents[2]),
          attributes.width + static_cast<int>(extents[0] + extents[1]),
          attributes.height + static_cast<int>(extents[2] + extents[3])};
}

TXDisplay::TFrame TXDisplay::Root() {
  XWindowAttributes attributes{};
  XGetWindowAttributes(FDisplay, DefaultRootWindow(FDisplay), &attributes);
  return {0, 0, attributes.width, attributes.height};
}

std::string TXDisplay::Title(uint64_t window) {
  ::Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length counts 32-bit units, so at most 4096 bytes of the title are read. A window without
  // the property yields an empty string.
  if (XGetWindowProperty(FDisplay, window, AtomOf("_NET_WM_NAME"), 0, 1024, False,
                         AtomOf("UTF8_STRING"), &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return title;
}
