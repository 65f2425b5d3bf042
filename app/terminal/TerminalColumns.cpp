// The width of the terminal behind a descriptor.
#include "app/terminal/TerminalColumns.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

// Picks a row width by falling through sources: 80 for anything but a terminal, then the window
// size the driver reports, then COLUMNS, then 80 again.
constexpr int kDefaultColumns = 80;

}  // namespace

int TerminalColumns(int fd) {
  if (isatty(fd) != 1) return kDefaultColumns;
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    int value = 0;
    const char* end = columns + std::strlen(columns);
    const auto [stop, error] = std::from_chars(columns, end, value);
    // COLUMNS must be a positive number throughout: "120" counts, "120x" does not.
    if (error == std::errc() && stop == end && value > 0) return value;
  }
  return kDefaultColumns;
}
