// The frame hints read with Xlib, kept apart from Qt's headers (Xlib's macros clash with them).
#include "tests/qt/TXFrameHints.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The Motif window manager hints, as Xm defines them.
constexpr unsigned long kHintsFunctions = 1, kHintsDecorations = 2;
// Bits of the functions word. The decorations below number the same buttons differently, so the
// two sets must not be mixed: 32 is close here but minimise there.
constexpr unsigned long kFunctionAll = 1, kFunctionMinimize = 8, kFunctionMaximize = 16,
                        kFunctionClose = 32;
constexpr unsigned long kDecorAll = 1, kDecorMinimize = 32, kDecorMaximize = 64;

struct TDisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// A property of 32-bit items, empty when the window has none.
std::vector<unsigned long> Property(Display* display, Window window, const char* name, Atom type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  // Reads at most 64 items from the start of the property. A missing property still gives Success,
  // but with format 0, so the format test below leaves the result empty.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type,
                         &actualType, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      // Xlib hands over 32-bit items as an array of C longs, which are 8 bytes wide on 64-bit
      // Linux, so the element type must stay unsigned long.
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      items.assign(values, values + count);
    }
    XFree(data);
  }
  return items;
}

}  // namespace

TXFrameHints ReadFrameHints(uint64_t id) {
  std::unique_ptr<Display, TDisplayCloser> display(XOpenDisplay(nullptr));
  if (display == nullptr) throw std::runtime_error("ReadFrameHints: cannot open the X display");
  const auto window = static_cast<Window>(id);
  TXFrameHints hints;

  const std::vector<unsigned long> motif =
      Property(display.get(), window, "_MOTIF_WM_HINTS", AnyPropertyType);
  // The words used are flags, functions and decorations, in that order; a shorter property leaves
  // every Motif field false.
  if (motif.size() >= 3) {
    hints.HasFunctions = (motif[0] & kHintsFunctions) != 0;
    hints.HasDecorations = (motif[0] & kHintsDecorations) != 0;
    // The "all" bit turns the meaning of the others round: all but those named.
    const auto has = [](unsigned long set, unsigned long all, unsigned long bit) {
      // With functions 32, close gives false != true, so it is on, and minimise is off. With 9,
      // "all" plus minimise, minimise gives true != true, so it is off, while close is on.
      return ((set & all) != 0) != ((set & bit) != 0);
    };
    if (hints.HasFunctions) {
      hints.CloseFunction = has(motif[1], kFunctionAll, kFunctionClose);
      hints.MinimizeFunction = has(motif[1], kFunctionAll, kFunctionMinimize);
      hints.MaximizeFunction = has(motif[1], kFunctionAll, kFunctionMaximize);
    }
    if (hints.HasDecorations) {
      hints.MinimizeButton = has(motif[2], kDecorAll, kDecorMinimize);
      hints.MaximizeButton = has(motif[2], kDecorAll, kDecorMaximize);
    }
  }

  XSizeHints size{};
  long supplied = 0;
  if (XGetWMNormalHints(display.get(), window, &size, &supplied) != 0) {
    // The flags tell which limits were supplied; without its flag a pair keeps its -1.
    if ((size.flags & PMinSize) != 0) {
      hints.MinWidth = size.min_width;
      hints.MinHeight = size.min_height;
    }
    if ((size.flags & PMaxSize) != 0) {
      hints.MaxWidth = size.max_width;
      hints.MaxHeight = size.max_height;
    }
  }

  for (unsigned long atom : Property(display.get(), window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM)) {
    if (char* name = XGetAtomName(display.get(), atom)) {
      // The set stores its own copy as a std::string, so Xlib's buffer can be freed right after.
      hints.Allowed.insert(name);
      XFree(name);
    }
  }
  return hints;
}
